/*
 * Checks how a single rule condition judges a file, and how a folder and a list of rules become a
 * plan. The condition cases call matches directly on made-up candidates, so they need no files on
 * disk. The planning cases put files into scratch folders, narrow the rules to the folder with
 * rules_for_folder, hand them to organizer_plan and inspect the items, messages, skipped count and
 * truncated flag that come back. Both halves pass kNow as the present, so an age of nine seconds
 * can be told from one of ten.
 */
#include "tw-core/ops/organizer_plan.hpp"

#include <re2/re2.h>

#include <gtest/gtest.h>

#include "organizer_fixture.hpp"

namespace tw {
namespace {

using namespace testing_organizer;
using T = RuleCondition::Type;

OrganizerCandidate candidate(std::string name, std::uint64_t size = 10,
                             std::optional<std::int64_t> modified = kNow - 1000, std::string type = {}) {
  // Braced initialisers are evaluated from left to right, so the URI is built while name still
  // holds its text, and the third element then moves it away. Moving name any earlier would leave
  // the URI without it.
  return {"file:///x/" + name, modified, std::move(name), std::move(type), size};
}

TEST(OrganizerConditions, EachVariantAgainstNamesSizesAgesAndTypes) {
  struct Case {
    RuleCondition condition;
    OrganizerCandidate file;
    bool matches;
  };
  const RuleCondition jpg_png{T::Extension, "jpg, png"};
  // The leading “*.” and the letter case are ignored, but both parts must be present:
  // backup.tar.gz matches and backup.gz does not.
  const RuleCondition tar_gz{T::Extension, "*.TAR.GZ"};
  // One day is 86,400 seconds and the limit is strict: a file exactly that old does not match, one
  // a second older does. A file without a modification time does not match either.
  const RuleCondition older{T::OlderThanDays, {}, 1};
  const auto kind = [](RuleFileKind k) { return RuleCondition{T::Kind, {}, 0, k}; };
  // Size limits are strict too, so neither “over 0” nor “under 0” takes an empty file. The names
  // jpg and .jpg count as having no extension. For the largest day count, 86,400 is 675 times 2^7,
  // so 2^57 days make a multiple of 2^64 seconds; wrapping arithmetic would put the cutoff at kNow
  // and match the old file.
  const Case cases[] = {
      {jpg_png, candidate("photo.JPG"), true},
      {jpg_png, candidate("a.b.png"), true},
      {jpg_png, candidate("photo.jpeg"), false},
      {jpg_png, candidate("jpg"), false},
      {jpg_png, candidate(".jpg"), false},
      {tar_gz, candidate("backup.tar.gz"), true},
      {tar_gz, candidate("backup.gz"), false},
      {{T::NameContains, "report"}, candidate("Annual Report.pdf"), true},
      {{T::NameContains, "report "}, candidate("report.pdf"), false},
      {{T::NameContains, "ÉTÉ"}, candidate("photos d'été.jpg"), true},
      // Circled letters and Roman numerals have cases of their own, outside the letter categories.
      {{T::NameContains, "\u24D0"}, candidate("\u24B6.txt"), true},
      {{T::NameContains, "chapter \u216B"}, candidate("Chapter \u217B.pdf"), true},
      {{T::Extension, "\u24B6\u24B7"}, candidate("notes.\u24D0\u24D1"), true},
      {{T::SizeOver, {}, 0}, candidate("a", 1), true},
      {{T::SizeOver, {}, 0}, candidate("a", 0), false},
      {{T::SizeUnder, {}, 0}, candidate("a", 0), false},
      {{T::SizeUnder, {}, 1}, candidate("a", 0), true},
      {{T::SizeUnder, {}, 1}, candidate("a", 1), false},
      {older, candidate("a", 1, kNow - 86'400), false},
      {older, candidate("a", 1, kNow - 86'401), true},
      {older, candidate("a", 1, std::nullopt), false},
      // The cutoff saturates at the lowest time instead of wrapping round to a recent one.
      {{T::OlderThanDays, {}, 1ull << 50}, candidate("a", 1, kNow - 1'000'000'000), false},
      {{T::OlderThanDays, {}, 1ull << 57}, candidate("a", 1, kNow - 1'000'000'000), false},  // wraps to 0 days
      {kind(RuleFileKind::Picture), candidate("a", 1, kNow, "image/png"), true},
      {kind(RuleFileKind::Picture), candidate("a", 1, kNow, "Image/png"), false},
      {kind(RuleFileKind::Archive), candidate("a", 1, kNow, "application/zip"), true},
      {kind(RuleFileKind::Archive), candidate("a", 1, kNow, "application/x-zip"), false},
      {kind(RuleFileKind::Document), candidate("a", 1, kNow, "text/plain"), true},
      {kind(RuleFileKind::Document), candidate("a", 1, kNow, "application/vnd.oasis.opendocument.text"), true},
      {kind(RuleFileKind::Document),
       candidate("a", 1, kNow, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"), true},
      {kind(RuleFileKind::Document), candidate("a", 1, kNow, "application/zip"), false},
      {kind(RuleFileKind::Music), candidate("a", 1, kNow, ""), false},
      {kind(RuleFileKind::Video), candidate("a", 1, kNow, "video/mp4"), true},
  };
  for (const Case& c : cases) {
    // None of the cases is a NameRegex, so no compiled pattern is needed and null is passed.
    EXPECT_EQ(c.condition.matches(nullptr, c.file, kNow), c.matches)
        << c.file.name << " / " << c.condition.text << " / " << c.condition.number;
  }
}

TEST(OrganizerConditions, PatternsMatchAnywhereIgnoringCaseAndAnEmptyEntryNeverMatches) {
  const std::vector<RuleCondition> conditions{{T::Extension, "jpg"}, {T::NameRegex, "^img_[0-9]+"}};
  // The result runs parallel to the conditions: entry i belongs to condition i, and a condition
  // that is not a NameRegex leaves a null there. Callers can therefore use one index for both
  // lists.
  auto patterns = compile_rule_patterns(conditions);
  ASSERT_TRUE(patterns);
  ASSERT_EQ(patterns->size(), 2u);
  EXPECT_EQ((*patterns)[0], nullptr);
  EXPECT_TRUE(conditions[1].matches((*patterns)[1].get(), candidate("IMG_0042.jpg"), kNow));
  // The search may start anywhere in the name, so it is the pattern's own ^ that rules this one
  // out.
  EXPECT_FALSE(conditions[1].matches((*patterns)[1].get(), candidate("x IMG_0042.jpg"), kNow));
  // A NameRegex without its compiled pattern matches nothing, even a name the pattern would
  // accept.
  EXPECT_FALSE(conditions[1].matches(nullptr, candidate("IMG_0042.jpg"), kNow));
  // One malformed pattern fails the whole call, and the error quotes it.
  const auto broken = compile_rule_patterns({{T::NameRegex, "("}});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "The pattern “(” is not a valid regular expression.");
}

class OrganizerPlanning : public Scratch {
 protected:
  // Rules are narrowed to the input folder before planning, so a test can pass rules for other
  // folders or disabled ones and see them have no effect.
  OrganizerPlanResult plan(const std::vector<OrganizerRule>& rules, GCancellable* cancellable = nullptr) {
    return organizer_plan(in(), rules_for_folder(rules, in()), kNow, cancellable);
  }
};

TEST_F(OrganizerPlanning, OnlySettledPlainFilesArePlannedAndUnfinishedOnesAreCounted) {
  // The first three have unfinished endings in mixed case and are counted as skipped. The hidden
  // names and the backup ending in a tilde are passed over without being counted.
  for (const char* name : {"report.PART", "movie.Crdownload", "x.TMP", "done.txt", ".tmp", ".hidden.txt",
                           "backup.txt~"})
    put(name);
  // A file must have been left alone for ten seconds: nine is too fresh and is counted, exactly
  // ten is planned.
  put("nine.txt", kNow - 9);
  put("ten.txt", kNow - 10);
  put("future.txt", kNow + 100);
  // The byte 0xff cannot occur in UTF-8, so this name is not valid text and the file is left out,
  // uncounted.
  put("bad\xff.txt");
  // The folder and the link below both have names the rule would take; they are left out because
  // they are not plain files.
  fs::create_directories(root_ / "in" / "folder.txt");
  fs::create_symlink(root_ / "in" / "done.txt", root_ / "in" / "link.txt");
  // The rule lists the unfinished endings as well, so it is not a failed match that keeps those
  // files out.
  auto result = plan({rule("a1", extension("txt,part,tmp,crdownload"))});
  ASSERT_TRUE(result) << result.error().message();
  std::vector<std::string> names;
  for (const auto& item : result->items) names.push_back(item.name);
  // Directory listings come in no fixed order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"done.txt", "ten.txt"}));
  EXPECT_EQ(result->skipped, 5u);  // three unfinished names, nine seconds old, dated ahead
  EXPECT_FALSE(result->truncated);
  EXPECT_TRUE(result->messages.empty());
}

TEST_F(OrganizerPlanning, TheFirstStoredRuleTakesAFileAndItemsCarryItsChoices) {
  const auto modified = put("photo.jpg", kNow - 500, "1234567");
  OrganizerRule first = rule("first", extension("jpg"), RuleAction::Type::CopyTo);
  first.conflict = RuleConflict::KeepBoth;
  // With match_all off, one true condition would be enough. Neither holds here: the name lacks zzz
  // and 7 bytes are not over 1,000,000, so the file passes on to the next rule.
  OrganizerRule none_of = rule("anyof", {T::NameContains, "zzz"});
  none_of.match_all = false;
  none_of.conditions.push_back({T::SizeOver, {}, 1'000'000});
  OrganizerRule disabled = rule("off", extension("jpg"));
  disabled.enabled = false;
  OrganizerRule elsewhere = rule("other", extension("jpg"));
  elsewhere.source_folder = out();
  // A rule whose pattern does not compile is passed over and does not fail the plan.
  OrganizerRule invalid = rule("bad", {T::NameRegex, "("});
  auto result = plan({disabled, elsewhere, invalid, none_of, first, rule("second", extension("jpg"))});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->items.size(), 1u);
  const OrganizerPlanItem& item = result->items[0];
  // The item has the ID, name and conflict choice of the first matching rule, and 7 is the length
  // of the text written above. Both flags are false because the rule copies and the destination
  // has no photo.jpg.
  EXPECT_EQ(item, (OrganizerPlanItem{kNow - 500, uri_of(modified), "photo.jpg", "first", "Rule first", out(), {},
                                     7, false, false, RuleConflict::KeepBoth}));
}

TEST_F(OrganizerPlanning, WithoutUsableRulesTheFolderIsNotEvenListed) {
  // With the folder gone, any attempt to list it would fail, so a successful empty plan proves
  // that it was not read.
  fs::remove_all(root_ / "in");
  OrganizerRule disabled = rule("off", extension("jpg"));
  disabled.enabled = false;
  for (const auto& rules : {std::vector<OrganizerRule>{}, std::vector<OrganizerRule>{disabled}}) {
    auto result = plan(rules);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->items.empty());
  }
  // With a rule, the missing folder is an error, not an empty plan.
  EXPECT_FALSE(plan({rule("on", extension("jpg"))}));
}

TEST_F(OrganizerPlanning, AFolderElsewhereThanThisComputerIsRefused) {
  for (const char* folder : {"sftp://host/home", "file://host/x", "relative/path"}) {
    // The rules are empty, which for a local folder gives an empty plan; the error shows that the
    // address is judged first. A file URI that names a host is refused too.
    auto result = organizer_plan(folder, {}, kNow, nullptr);
    ASSERT_FALSE(result) << folder;
    EXPECT_EQ(result.error().message(), "The organizer works only in folders on this computer.");
  }
}

TEST_F(OrganizerPlanning, AMissingDestinationIsToldOnceAndALinkedOneIsUsed) {
  put("a.jpg");
  put("b.jpg");
  put("c.png");
  fs::create_symlink(root_ / "out", root_ / "linked");
  // Two jpg files meet the missing destination, yet one message is expected. A link to a folder is
  // accepted as the destination of a rule.
  auto result = plan({rule("gone", extension("jpg"), RuleAction::Type::MoveTo, uri_of(root_ / "missing")),
                      rule("link", extension("png"), RuleAction::Type::MoveTo, uri_of(root_ / "linked"))});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->messages,
            (std::vector<std::string>{"“Rule gone”: the folder " + (root_ / "missing").string() + " is missing."}));
  ASSERT_EQ(result->items.size(), 1u);
  EXPECT_EQ(result->items[0].name, "c.png");
}

TEST_F(OrganizerPlanning, DatedRulesNameTheMonthFolderAndWhatToMake) {
  put("march.jpg", local_time(2024, 3, 5));
  put("june.jpg", local_time(2023, 6, 1));
  put("may.png", local_time(2022, 5, 1));
  // Three states of the year folder: 2024 is absent, 2023 exists without its month, and 2022 is
  // taken by a plain file.
  fs::create_directories(root_ / "out" / "2023");
  std::ofstream(root_ / "out" / "2022") << "a file";
  const OrganizerRule dated = rule("d", extension("jpg png"), RuleAction::Type::MoveToDateSubfolder);
  auto result = plan({dated});
  ASSERT_TRUE(result);
  std::map<std::string, OrganizerPlanItem> by_name;
  for (const auto& item : result->items) by_name[item.name] = item;
  ASSERT_EQ(by_name.size(), 2u);
  EXPECT_EQ(by_name["march.jpg"].destination, out("2024/03"));
  // Parents come before children, and only what is absent is listed: two folders for March 2024,
  // just the month for June 2023.
  EXPECT_EQ(by_name["march.jpg"].create_folders, (std::vector<std::string>{out("2024"), out("2024/03")}));
  EXPECT_EQ(by_name["june.jpg"].destination, out("2023/06"));
  EXPECT_EQ(by_name["june.jpg"].create_folders, (std::vector<std::string>{out("2023/06")}));
  EXPECT_TRUE(by_name["march.jpg"].is_move);
  EXPECT_EQ(result->messages,
            (std::vector<std::string>{"“Rule d”: " + (root_ / "out" / "2022").string() + " is a file, not a folder."}));
}

TEST_F(OrganizerPlanning, ALinkedYearFolderIsRefused) {
  put("march.jpg", local_time(2024, 3, 5));
  // The month folder exists behind the link, so following the link would find a usable
  // destination. Unlike the rule's own destination, a linked year folder is refused, with the
  // message used for a plain file.
  fs::create_directories(root_ / "elsewhere" / "03");
  fs::create_symlink(root_ / "elsewhere", root_ / "out" / "2024");
  auto result = plan({rule("d", extension("jpg"), RuleAction::Type::MoveToDateSubfolder)});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->items.empty());
  EXPECT_EQ(result->messages,
            (std::vector<std::string>{"“Rule d”: " + (root_ / "out" / "2024").string() + " is a file, not a folder."}));
}

TEST_F(OrganizerPlanning, ATakenNameIsMarkedDanglingLinksIncluded) {
  put("a.jpg");
  put("b.jpg");
  put("c.jpg");
  std::ofstream(root_ / "out" / "a.jpg") << "there";
  // This link points nowhere. A check that followed links would call the name free although the
  // entry occupies it.
  fs::create_symlink(root_ / "nowhere", root_ / "out" / "b.jpg");
  auto result = plan({rule("r", extension("jpg"))});
  ASSERT_TRUE(result);
  std::map<std::string, bool> taken;
  for (const auto& item : result->items) taken[item.name] = item.target_exists;
  EXPECT_EQ(taken, (std::map<std::string, bool>{{"a.jpg", true}, {"b.jpg", true}, {"c.jpg", false}}));
}

TEST_F(OrganizerPlanning, AtMostTenThousandFilesArePlanned) {
  for (int i = 0; i < 10'000; ++i) put("f" + std::to_string(i) + ".txt", kNow - 1000, "");
  auto exact = plan({rule("r", extension("txt"))});
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->items.size(), 10'000u);
  // Reaching the limit exactly does not count as truncated; it takes one more matching file, the
  // 10,001st, to set the flag.
  EXPECT_FALSE(exact->truncated);
  put("one-more.txt", kNow - 1000, "");
  put("unmatched.bin", kNow - 1000, "");
  auto over = plan({rule("r", extension("txt"))});
  ASSERT_TRUE(over);
  EXPECT_EQ(over->items.size(), 10'000u);
  EXPECT_TRUE(over->truncated);
}

TEST_F(OrganizerPlanning, ACancelledPlanIsNeverPartial) {
  put("a.jpg");
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  auto result = plan({rule("r", extension("jpg"))}, cancellable);
  // Released before the assertions, because a failing ASSERT returns from the test at once.
  g_object_unref(cancellable);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, FileOpError::Kind::Cancelled);
}

}  // namespace
}  // namespace tw
