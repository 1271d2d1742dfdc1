/*
 * Follows a bulk rename through its stages: options are compiled into a renamer, the renamer gives
 * each item a new name, the plan marks rows that can't go ahead, and the run moves the files. The
 * first half needs no disk and compares names or error texts. The second half works in a scratch
 * folder, where files hold their first name as content so that swaps can be told from files left
 * in place. Items that trade names need a detour over a staging name, and the last tests cover
 * what happens when that detour can't start or can't be finished.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "tw-core/ops/bulk_rename.hpp"
#include "tw-core/tests/support/descriptor_limit.hpp"

namespace {

using namespace tw;

// Turns a compile error into text with an "error: " prefix, so that one string comparison serves
// both outcomes. The position counts from zero: with the default start and step, position 0 is
// number 1.
std::string renamed(const BulkRenameOptions& options, const std::string& name, std::size_t position = 0,
                    bool whole_name = false, std::optional<std::int64_t> modified = std::nullopt) {
  auto renamer = compile_bulk_rename(options);
  if (!renamer) return "error: " + renamer.error();
  return renamer->new_name({modified, "file:///x/" + name, name, whole_name}, position);
}

BulkRenameOptions with(std::string template_text) {
  BulkRenameOptions o;
  o.template_text = std::move(template_text);
  return o;
}

// An extension is added after the template unless the template places {ext} itself: "{oops" on
// x.png gives "{oops.png", but "{name}_{ext}" on a.tar gives "a_.tar" with the dot coming from the
// token. Widths stop at 12 digits, and a width too long to read as a number gives no padding.
// Braces that are unclosed or hold white space are plain text, while a closed token that isn't
// known is an error.
TEST(BulkRename, TemplatesCountersAndTokens) {
  struct Case {
    std::string template_text;
    std::string name;
    std::size_t position;
    std::string result;
  } cases[] = {
      {"", "a.txt", 0, "a.txt"},
      {"   ", "a.txt", 3, "a.txt"},
      {"Photo ###", "x.jpg", 0, "Photo 001.jpg"},
      {"Photo ###", "x.jpg", 1, "Photo 002.jpg"},
      {"#-#", "x", 4, "5-#"},
      {"{n}-{n:2}", "x", 0, "1-01"},
      {"{n:03}", "x", 0, "001"},
      {"{n:99}", "x", 0, "000000000001"},
      {"{n:2}", "x", 122, "123"},
      {"{n:99999999999999999999999}", "x", 0, "1"},
      {"{oops", "x.png", 0, "{oops.png"},
      {"{a b}", "x.png", 0, "{a b}.png"},
      {"{ }", "x", 0, "{ }"},
      {"\v\u0085", "a.txt", 0, "a.txt"},
      {"{a\u0085b}", "x", 0, "{a\u0085b}"},
      {"{name}_{ext}", "a.tar", 0, "a_.tar"},
      {"{name}", "folder.d", 0, "folder.d"},
  };
  for (const auto& c : cases) EXPECT_EQ(renamed(with(c.template_text), c.name, c.position), c.result) << c.template_text;
  // U+180E has not been white space since Unicode 6.3.
  for (const char* bad : {"{n:x}", "{n:}", "{name:x}", "{Name}", "{date:}", "{ext:1}", "{a\u180Eb}"})
    EXPECT_EQ(renamed(with(bad), "x"), std::string("error: The template has an unknown token: ") + bad) << bad;
  // A folder is one whole name: the template adds nothing after it.
  EXPECT_EQ(renamed(with("{name} copy"), "folder.d", 0, true), "folder.d copy");
  // The counter is start plus position times step, here UINT32_MAX + 2 * UINT32_MAX = 12884901885.
  // It fits in neither 32-bit type, so the sum has to be done in 64 bits.
  BulkRenameOptions stepped = with("#");
  stepped.start = UINT32_MAX;
  stepped.step = UINT32_MAX;
  EXPECT_EQ(renamed(stepped, "x", 2), std::to_string(std::uint64_t{UINT32_MAX} * 3));
}

TEST(BulkRename, DatesInLocalTime) {
  // Dates are shown in local time, so the zone is pinned to make the expected texts the same on
  // every machine. tzset makes the C library take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  std::tm when{};
  // The tm fields count years from 1900 and months from zero, so 2 below means March and the date
  // reads 05.03.24.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 8;
  when.tm_sec = 9;
  // timegm reads the fields as UTC, which matches the zone set above, so the hours come back
  // unshifted.
  std::int64_t seconds = timegm(&when);
  // Upper-case MM is the month and lower-case mm the minutes. Letters that form no full field stay
  // as they are: YYY is YY plus a literal Y, "24Y", and yyyy is untouched. Just the first colon
  // ends the token name, so "hh:mm" keeps its own. With no modified time the token becomes empty.
  struct Case {
    const char* template_text;
    std::optional<std::int64_t> modified;
    const char* result;
  } cases[] = {
      {"{date:DD.MM.YY hh-mm}", seconds, "05.03.24 07-08.jpg"},
      {"{date}", seconds, "2024-03-05.jpg"},
      {"{date:YYY yyyy ss}", seconds, "24Y yyyy 09.jpg"},
      {"{date:hh:mm}", seconds, "07:08.jpg"},
      {"x{date}", std::nullopt, "x.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(renamed(with(c.template_text), "p.jpg", 0, false, c.modified), c.result) << c.template_text;
}

TEST(BulkRename, FindReplaceAndCase) {
  // The defaults work on the name without its extension and ignore case, so rows that say nothing
  // else test that setting.
  auto options = [](std::string find, std::string replace, bool regex, ApplyTo to = ApplyTo::Name,
                    NameCase name_case = NameCase::Unchanged, bool match_case = false) {
    BulkRenameOptions o;
    o.find = std::move(find);
    o.replace = std::move(replace);
    o.use_regex = regex;
    o.apply_to = to;
    o.name_case = name_case;
    o.match_case = match_case;
    return o;
  };
  // Some rows need tracing. On a12, "(?P<n>\\d)(\\d)" matches "12"; ${2} gives 2, $n gives 1 and
  // $$ a plain dollar, so the name becomes a21$. On ab, "x*" matches the empty text before a,
  // between the letters and after b, hence "-a-b-". In title case a straight apostrophe doesn't
  // start a new word, but the typographic one does.
  struct Case {
    const char* what;
    BulkRenameOptions options;
    std::string name;
    std::string result;
  } cases[] = {
      {"plain dot", options(".", "_", false), "a.b.c.txt", "a_b_c.txt"},
      {"regex dot", options(".", "_", true), "ab.txt", "__.txt"},
      {"numbered group", options("(\\d+)", "x$1", true), "img12.png", "imgx12.png"},
      {"braced and named groups", options("(?P<n>\\d)(\\d)", "${2}$n$$", true), "a12.png", "a21$.png"},
      {"group that did not take part", options("(a)|b", "[$1]", true), "ab.txt", "[a][].txt"},
      {"unknown group is empty", options("a", "<$zz>", true), "a.txt", "<>.txt"},
      {"plain text keeps dollars", options("(\\d+)", "x$1", false), "img12.png", "img12.png"},
      {"empty matches", options("x*", "-", true), "ab.txt", "-a-b-.txt"},
      {"case-insensitive", options("A", "o", false), "aAa.txt", "ooo.txt"},
      {"case-sensitive", options("A", "o", false, ApplyTo::Name, NameCase::Unchanged, true), "aAa.txt", "aoa.txt"},
      {"extension upper", options("", "", false, ApplyTo::Extension, NameCase::Upper), "a.jpg", "a.JPG"},
      {"no extension to change", options("", "", false, ApplyTo::Extension, NameCase::Upper), "readme", "readme"},
      {"whole name lower", options("", "", false, ApplyTo::NameAndExtension, NameCase::Lower), "ÀB.TXT", "àb.txt"},
      {"full upper mapping", options("", "", false, ApplyTo::Name, NameCase::Upper), "straße.txt", "STRASSE.txt"},
      {"title", options("", "", false, ApplyTo::Name, NameCase::Title), "don't STOP me-now", "Don't Stop Me-Now"},
      {"title typographic apostrophe", options("", "", false, ApplyTo::Name, NameCase::Title), "don\u2019t", "Don\u2019T"},
      {"sentence", options("", "", false, ApplyTo::Name, NameCase::Sentence), "2 BIG apples", "2 Big apples"},
      // Circled letters are Alphabetic without being letters, and they and Roman numerals have cases.
      {"title other alphabetic", options("", "", false, ApplyTo::Name, NameCase::Title), "x\u24D1c", "X\u24D1c"},
      {"sentence other alphabetic", options("", "", false, ApplyTo::Name, NameCase::Sentence), "\u24D0BC", "\u24B6bc"},
      {"upper outside letters", options("", "", false, ApplyTo::Name, NameCase::Upper), "\u24D0\u2170.txt",
       "\u24B6\u2160.txt"},
      {"lower outside letters", options("", "", false, ApplyTo::Name, NameCase::Lower), "\u216B\u24B6Z", "\u217B\u24D0z"},
      {"plain paren", options("(", "[", false), "a(b.txt", "a[b.txt"},
  };
  for (auto& c : cases) EXPECT_EQ(renamed(c.options, c.name), c.result) << c.what;
  // The suffix goes between name and extension even though the template places {ext} itself: a.txt
  // becomes new_ + a + _v2 + .txt.
  BulkRenameOptions affixes;
  affixes.template_text = "{name}{ext}";
  affixes.prefix = "new_";
  affixes.suffix = "_v2";
  EXPECT_EQ(renamed(affixes, "a.txt"), "new_a_v2.txt");
}

TEST(BulkRename, BadAndOversizedPatterns) {
  BulkRenameOptions bad;
  bad.find = "(";
  bad.use_regex = true;
  auto error = compile_bulk_rename(bad);
  ASSERT_FALSE(error);
  EXPECT_TRUE(error.error().starts_with("This regular expression is not valid: ")) << error.error();
  // The reason must fit on one line of text, and the next check makes sure that there is a reason
  // after the fixed sentence.
  EXPECT_EQ(error.error().find('\n'), std::string::npos);
  EXPECT_GT(error.error().size(), std::string("This regular expression is not valid: ").size());
  // Back-references and look-around belong to backtracking engines: refused, never slow.
  for (const char* unsupported : {"(a)\\1", "a(?=b)"}) {
    bad.find = unsupported;
    EXPECT_FALSE(compile_bulk_rename(bad)) << unsupported;
  }
  BulkRenameOptions huge;
  huge.use_regex = true;
  // Joins 40000 different words with "|". The syntax is valid, so the refusal can come from the
  // size alone. The largest product, 39999 * 7919, is about 317 million and fits in an int.
  for (int i = 0; i < 40000; ++i) huge.find += (i ? "|w" : "w") + std::to_string(i * 7919);
  auto too_large = compile_bulk_rename(huge);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "This regular expression is too large.");
}

}  // namespace

#include "tw-core/location/titles.hpp"
#include "tw-core/transfer/leftovers.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

class BulkRenameRun : public testing::ScratchTest {
 protected:
  BulkRenameItem item(const std::string& name) {
    // Writes the file only when it is absent, so a name can be requested again after a rename
    // without losing the content that shows where the file came from.
    if (!std::filesystem::exists(path(name))) write(name, name);
    return {std::nullopt, uri(name), name, false};
  }
  // Makes the source file first, then passes its bare file name: "d/a" is created inside d and the
  // request carries "a".
  RenameRequest request(const std::string& from, const std::string& to) {
    item(from);
    return {uri(from), path(from).filename().string(), to};
  }
  std::vector<std::string> names() const { return ScratchTest::names(""); }
  // Staging names have a part that can't be predicted, so tests look for the fixed marker in the
  // target address.
  static bool staging_pair(const std::pair<std::string, std::string>& pair) {
    return pair.second.find(".orvalend-transfer-") != std::string::npos;
  }
};

TEST_F(BulkRenameRun, PlanIssuesPerRow) {
  write("y.txt", "unselected");
  BulkRenameOptions options;
  options.find = "x";
  options.replace = "y";
  auto renamer = compile_bulk_rename(options);
  ASSERT_TRUE(renamer);
  // Replacing x by y gives y.txt, ay.txt, ay.txt and b:y.txt. The third item keeps its name, yet
  // it still counts as a rival for the second, and both rows are marked.
  std::vector<BulkRenameItem> items = {item("x.txt"), item("ax.txt"), item("ay.txt"), item("b:x.txt")};
  write("sub/x.txt", "other folder");
  items.push_back({std::nullopt, uri("sub/x.txt"), "x.txt", false});
  // Has to come after the files are written, because the plan compares against this listing. Both
  // parent folders are read: y.txt is taken in the root but free in sub, which is why the last row
  // has no issue.
  auto existing = read_existing_names({parent_location(uri("x.txt")).value(), parent_location(uri("sub/x.txt")).value()},
                                      nullptr);
  // The last argument turns on the check for characters such as the colon. The same row is planned
  // again further down with false and passes.
  auto plan = plan_bulk_rename(*renamer, items, existing, true);
  ASSERT_EQ(plan.rows.size(), 5u);
  auto text = [&](std::size_t i) { return plan.rows[i].issue ? issue_message(*plan.rows[i].issue) : std::string("-"); };
  EXPECT_EQ(text(0), "An item with this name already exists.");  // y.txt is not renamed away
  EXPECT_EQ(text(1), "Another item would get the same name.");   // ay.txt, like the unchanged row
  EXPECT_EQ(text(2), "Another item would get the same name.");
  EXPECT_EQ(text(3), "A file name can't contain any of the following characters: \\ / : * ? \" < > |");
  EXPECT_EQ(text(4), "-") << "a name taken only in another folder";
  EXPECT_EQ(plan.issue_count, 4u);
  EXPECT_EQ(plan_bulk_rename(*renamer, {items[3]}, existing, false).issue_count, 0u) << "a colon passes";
  // Two items swapping names: each name is held by an item renamed away.
  BulkRenameOptions swap;
  // Default options change no name, so p and q are planned as themselves: no row has an issue, and
  // no request comes out of the plan.
  auto swapper = compile_bulk_rename(swap);
  ASSERT_TRUE(swapper);
  auto swapped = plan_bulk_rename(*swapper, {item("p"), item("q")}, existing, false);
  EXPECT_EQ(swapped.issue_count, 0u);
  EXPECT_TRUE(bulk_rename_requests(swapped.rows).empty()) << "unchanged rows ask nothing";
  BulkRenameOptions slash;
  // The slash compiles without complaint and is caught per row by the plan, even with the stricter
  // character check off.
  slash.template_text = "a/b";
  EXPECT_EQ(issue_message(*plan_bulk_rename(*compile_bulk_rename(slash), {item("p")}, {}, false).rows[0].issue),
            "A name cannot contain slashes or control characters.");
}

TEST_F(BulkRenameRun, SwapsParkOneItemAndChainsNone) {
  OperationContext context;
  // Neither rename can go first, since each target is held by the other item. One of them has to
  // step aside.
  auto swap = run_bulk_rename({request("a", "b"), request("b", "a")}, context);
  ASSERT_TRUE(swap);
  EXPECT_EQ(read("a"), "b");
  EXPECT_EQ(read("b"), "a");
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(swap->undo);
  const auto& pairs = std::get<undo::Renames>(swap->undo->value).pairs;
  // The undo step records the moves as they happened: a to staging, b to a, staging to b. Undoing
  // them means going through the list backwards.
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].first, uri("a"));
  EXPECT_TRUE(staging_pair(pairs[0]));
  EXPECT_EQ(pairs[1], std::pair(uri("b"), uri("a")));
  EXPECT_EQ(pairs[2], std::pair(pairs[0].second, uri("b")));
  // The report speaks of the items' first and last names and leaves the staging name out. The
  // order is that of completion, so b comes first.
  EXPECT_EQ(swap->report.pairs, (std::vector<std::pair<std::string, std::string>>{{uri("b"), uri("a")}, {uri("a"), uri("b")}}));

  // The requests come in an order that would collide, as 2 still exists when 1 wants its name.
  // Moving 2 to 3 first frees the name, and no staging is needed.
  auto chain = run_bulk_rename({request("1", "2"), request("2", "3")}, context);
  ASSERT_TRUE(chain);
  EXPECT_EQ(read("3"), "2");
  EXPECT_EQ(read("2"), "1");
  const auto& chained = std::get<undo::Renames>(chain->undo->value).pairs;
  // Two pairs and no staging address, in the order the moves were made: the end of the chain
  // first.
  EXPECT_EQ(chained, (std::vector<std::pair<std::string, std::string>>{{uri("2"), uri("3")}, {uri("1"), uri("2")}}));
}

TEST_F(BulkRenameRun, RefusalsChangeNothing) {
  OperationContext context;
  // Both sources exist and c is free, so the clash is between the two requests and not with a file
  // on disk.
  auto twice = run_bulk_rename({request("a", "c"), request("b", "c")}, context);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), FileOpError::other("Two items would get the same name."));
  auto slash = run_bulk_rename({request("a", "x/y")}, context);
  ASSERT_FALSE(slash);
  // Neither c nor a half-done rename is there; the folder holds just the two sources that
  // request() made.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

// Two names to swap while no file can be opened, so no random bytes for a staging name: the
// refusal says so once, with the system's reason, and nothing moves.
TEST_F(BulkRenameRun, AStagingNameThatCannotBeReservedIsReportedOnce) {
  OperationContext context;
  ASSERT_TRUE(run_bulk_rename({request("a", "c")}, context));  // GIO is ready before the limit
  ASSERT_TRUE(run_bulk_rename({request("c", "a")}, context));
  // Built before the limit, because request() writes files and needs descriptors for that.
  const std::vector<RenameRequest> requests = {request("a", "b"), request("b", "a")};
  testing::DescriptorLimit none(0);
  ASSERT_TRUE(none);
  auto swap = run_bulk_rename(requests, context);
  // The checks below list the folder and read a file, so descriptors must be available again
  // before them.
  none.restore();
  ASSERT_FALSE(swap);
  const std::string text = swap.error().message();
  const std::string sentence = "Could not reserve a private staging name. Nothing was changed. ";
  EXPECT_TRUE(text.starts_with(sentence)) << text;
  // Searching from position 1 skips the match at the start, so any hit would be the sentence said
  // twice.
  EXPECT_EQ(text.find(sentence, 1), std::string::npos) << text;
  EXPECT_GT(text.size(), sentence.size()) << "the reason follows";
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read("a"), "a");
}

TEST_F(BulkRenameRun, ParkedItemsComeBackOrAreReported) {
  // The first pass lets the parked item return to its old name, the second refuses that move as
  // well.
  for (bool restore_fails : {false, true}) {
    SCOPED_TRACE(restore_fails);
    // Clears what the pass before left behind, such as a staging file, so that the listing at the
    // end shows this pass alone.
    std::filesystem::remove_all(path("d"));
    OperationContext context;
    std::string refused = uri("d/b");
    // The rename of b fails and the question cancels, while a is parked.
    context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&, restore_fails](std::string_view target) -> std::optional<NodeError> {
          bool staging = target.find(".orvalend-transfer-") != std::string_view::npos;
          // Refusing d/b stops the swap after a has been parked. Refusing staging addresses too,
          // in the second pass, blocks the way back.
          if (target == refused || (restore_fails && staging)) return NodeError::failed("Refused for the test.");
          return std::nullopt;
        });
    // While a is parked, a record of unfinished work names its folder (a crash cannot hide it).
    auto records = [] {
      std::error_code ec;
      auto it = std::filesystem::directory_iterator(unfinished_operations_dir(), ec);
      // A folder of records that can't be opened, for instance because it doesn't exist, counts as
      // no records.
      return ec ? 0 : std::distance(it, std::filesystem::directory_iterator());
    };
    // Starts at a value no count can give, so the check below also fails if the question is never
    // asked.
    long records_while_parked = -1;
    context.on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure&) {
      // Counted inside the callback, as this is the moment when a sits under its staging name.
      // Once the run has returned, the record is gone again.
      records_while_parked = records();
      return kAnswerCancel;
    });
    auto run = run_bulk_rename({request("d/a", "b"), request("d/b", "a")}, context);
    ASSERT_TRUE(run);
    EXPECT_EQ(records_while_parked, 1);
    EXPECT_EQ(records(), 0);
    EXPECT_TRUE(run->report.cancelled);
    auto left = ScratchTest::names("d");
    if (!restore_fails) {
      EXPECT_EQ(left, (std::vector<std::string>{"a", "b"}));
      // The content is the whole path given to item(), so this shows that a itself came back and
      // not b under its name.
      EXPECT_EQ(read("d/a"), "d/a");
      EXPECT_FALSE(run->undo) << "the parking pair went with the item's return";
    } else {
      ASSERT_EQ(left.size(), 2u);
      // The listing puts the staging name first, since a dot sorts before letters; the other entry
      // is b, which didn't move.
      EXPECT_TRUE(left[0].starts_with(".orvalend-transfer-")) << left[0];
      ASSERT_EQ(run->report.leftovers.size(), 1u);
      EXPECT_NE(run->report.leftovers[0].find("It was left as "), std::string::npos) << run->report.leftovers[0];
      EXPECT_NE(run->report.leftovers[0].find(left[0]), std::string::npos) << "names the staging location";
      // The parking move is still in effect, so its pair stays in the undo step and can bring the
      // item back later.
      ASSERT_TRUE(run->undo);
      const auto& pairs = std::get<undo::Renames>(run->undo->value).pairs;
      ASSERT_EQ(pairs.size(), 1u);
      EXPECT_TRUE(staging_pair(pairs[0]));
    }
  }
}

}  // namespace
}  // namespace tw
