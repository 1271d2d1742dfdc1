/*
 * Runs searches against an index filled by the tests and checks which entries match, how they are
 * ordered, what each hit carries, and where terms, text length and hit count are bounded. SetUp
 * opens the one index handle that the fixture's helpers share. A test first fills it through
 * add_root, which takes a root through a whole scan, and then searches with index.query, either
 * directly or through names, which reduces an answer to its hit names. The last test needs no
 * index, as it works on a parsed expression alone.
 */
#include <gio/gio.h>
#include <sqlite3.h>

#include <algorithm>

#include "index_fixture.hpp"
#include "tw-core/search/query.hpp"

namespace tw {
namespace {

class IndexQueries : public testing::IndexFixture {
 protected:
  // open_index is a member of the base fixture, so the base part is set up before it is called.
  void SetUp() override {
    IndexFixture::SetUp();
    index = open_index();
  }

  // An ASSERT that fails here returns from add_root only. The calling test goes on, so its later
  // failures may be a consequence of a root that was left partly filled.
  void add_root(const std::string& root, std::vector<IndexEntry> items) {
    ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "", HiddenItems::Include));
    auto generation = index.begin_root_scan(root);
    ASSERT_TRUE(generation);
    auto written = index.write_scan_batch(root, *generation, items, items.size());
    ASSERT_TRUE(written) << written.error().message();
    // Passing no message ends the scan as complete, which makes the root Ready; the row and root
    // state test depends on that status.
    ASSERT_TRUE(index.finish_root_scan(root, *generation, std::nullopt));
  }

  // A failing query is recorded as a test failure and gives an empty list, so a table of cases
  // runs on to its end and an error cannot pass for an expected empty answer.
  std::vector<std::string> names(const IndexQuery& query) {
    auto answer = index.query(query, nullptr);
    if (!answer) {
      ADD_FAILURE() << query.text << ": " << answer.error().message();
      return {};
    }
    std::vector<std::string> out;
    for (const SearchHit& hit : answer->hits) out.push_back(hit.name);
    return out;
  }

  SearchIndex index;
};

using Names = std::vector<std::string>;

TEST_F(IndexQueries, TextsFindTheirEntries) {
  IndexEntry hidden = file_item("file:///w/.Report-hidden", ".Report-hidden");
  hidden.is_hidden = true;
  add_root("file:///w", {file_item("file:///w/Report.txt", "Report.txt"), file_item("file:///w/ab.txt", "ab.txt"),
                         file_item("file:///w/reports", "reports", true),
                         file_item("file:///w/reports/summary.pdf", "summary.pdf"),
                         file_item("file:///w/say \"hi\".txt", "say \"hi\".txt"),
                         file_item("file:///w/archive", "archive", true),
                         file_item("file:///w/archive/old-report.txt", "old-report.txt"),
                         file_item("file:///w/reportsx", "reportsx", true),
                         file_item("file:///w/reportsx/report-x.txt", "report-x.txt"), hidden});
  // The same address under a second root is one hit.
  add_root("file:///w/archive", {file_item("file:///w/archive/old-report.txt", "old-report.txt")});
  struct Case {
    IndexQuery query;
    Names hits;
  };
  // Two exclusions by example. With "NOT -x" the entry report-x.txt goes but reportsx stays,
  // because the hyphen is part of the term. With "NOT reports" both summary.pdf and report-x.txt
  // go, the second because its folder /w/reportsx contains the word, while Report.txt stays.
  const Case cases[] = {
      // Folders first, then by name without regard to case; a word in the folder path counts.
      {{.text = "report"},
       {"reports", "reportsx", ".Report-hidden", "old-report.txt", "report-x.txt", "Report.txt", "summary.pdf"}},
      {{.text = "report", .skip_hidden = true},
       {"reports", "reportsx", "old-report.txt", "report-x.txt", "Report.txt", "summary.pdf"}},
      // Found through the folder path only.
      {{.text = "summary reports"}, {"summary.pdf"}},
      {{.text = "ab"}, {"ab.txt"}},
      {{.text = "hidden"}, {".Report-hidden"}},
      {{.text = "say \"hi\""}, {"say \"hi\".txt"}},
      {{.text = "report NOT old NOT -x", .skip_hidden = true}, {"reports", "reportsx", "Report.txt", "summary.pdf"}},
      {{.text = "txt OR pdf NOT archive NOT reports"}, {"ab.txt", "Report.txt", "say \"hi\".txt"}},
      // The scope holds the folder itself and what is below it, never a sibling sharing its start.
      {{.text = "report", .folder = "file:///w/reports/"}, {"reports", "summary.pdf"}},
      {{.text = "x", .folder = "file:///w/reportsx"}, {"reportsx", "report-x.txt"}},
      {{.text = ""}, {}},
      {{.text = "OR"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.query), c.hits) << c.query.text;
  // Without the full-text table the same texts give the same hits.
  index.full_text_unavailable = true;
  // The table is walked a second time with the same expectations, so a case added above has to
  // hold on both search paths, including order and exclusions.
  for (const Case& c : cases) EXPECT_EQ(names(c.query), c.hits) << "without full text: " << c.query.text;
}

TEST_F(IndexQueries, HitsCarryTheirRowAndRootState) {
  IndexEntry folder = file_item("file:///w/My%20Docs", "My Docs", true);
  // A missing size has to come back as missing, not as 0.
  folder.size.reset();
  folder.kind = EntryKind::Unknown;  // the stored flag decides when the kind does not
  IndexEntry file = file_item("file:///w/My%20Docs/plan.odt", "plan.odt");
  file.size = 4096;
  file.modified = 1'700'000'123;
  add_root("file:///w", {folder, file});
  auto answer = index.query({.text = "plan"}, nullptr);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->hits.size(), 1u);
  const SearchHit& hit = answer->hits[0];
  EXPECT_EQ(hit.uri, "file:///w/My%20Docs/plan.odt");
  EXPECT_EQ(hit.parent, "file:///w/My%20Docs");
  // The path text is decoded for display, while the address and the parent keep their
  // percent-encoding.
  EXPECT_EQ(hit.path_text, "/w/My Docs/plan.odt");
  EXPECT_EQ(hit.kind, EntryKind::File);
  EXPECT_EQ(hit.size, 4096u);
  EXPECT_EQ(hit.modified, 1'700'000'123u);
  EXPECT_TRUE(hit.seen.has_value());
  EXPECT_EQ(hit.root_status, RootStatus::Ready);
  EXPECT_TRUE(hit.root_updated.has_value());
  EXPECT_FALSE(hit.tags_read);
  // The folder matches by its name and plan.odt through its folder path, which makes two hits with
  // the folder first.
  auto docs = index.query({.text = "docs"}, nullptr);
  ASSERT_TRUE(docs);
  ASSERT_EQ(docs->hits.size(), 2u);
  EXPECT_TRUE(docs->hits[0].is_dir);
  EXPECT_EQ(docs->hits[0].size, std::nullopt);
  // A disabled root is not searched.
  ASSERT_TRUE(index.set_root("file:///w", RootCaching::Disabled, "", HiddenItems::Include));
  EXPECT_EQ(names({.text = "plan"}), Names{});
}

// A query keeps its first twenty terms: a clause of more alternatives keeps its first twenty,
// later clauses that would pass the bound are dropped, and a valid query never answers nothing.
TEST_F(IndexQueries, QueriesPastTwentyTermsAreCut) {
  std::string words;  // twenty single-term clauses
  for (int i = 0; i < 20; ++i) words += "w" + std::to_string(10 + i) + " ";
  // alternatives(3) gives "alt10 OR alt11 OR alt12". Counting from 10 keeps the numbers at two
  // digits, so no term is the beginning of another; alt1 would also match alt10 to alt19.
  const auto alternatives = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i == 0 ? "" : " OR ") + std::string("alt") + std::to_string(10 + i);
    return text;
  };
  Names first_twenty;
  std::vector<IndexEntry> items = {file_item("file:///w/a", words + "report"), file_item("file:///w/b", words + "secret"),
                                   file_item("file:///w/c", "w10 only")};
  // There are 21 entries, alt10 to alt30, but alt30 stays out of first_twenty. It is the entry
  // that would show up if the twenty-first alternative were still searched.
  for (int i = 0; i < 21; ++i) {
    const std::string name = "alt" + std::to_string(10 + i);
    items.push_back(file_item("file:///w/" + name, name));
    if (i < 20) first_twenty.push_back(name);
  }
  add_root("file:///w", items);
  struct Case {
    std::string text;
    Names hits;
    bool cut;
  };
  // In the third case the alternatives already use up the twenty terms, so w10 is dropped; if it
  // were kept, no alt entry would match. In the last case the dropped clause is an exclusion, so
  // the entry with "secret" comes back. The cut flag is what tells a caller that the answer is
  // wider than the text asked for.
  const Case cases[] = {
      {alternatives(20), first_twenty, false},
      {alternatives(21), first_twenty, true},
      {"(" + alternatives(25) + ") w10", first_twenty, true},
      {words, {words + "report", words + "secret"}, false},
      // The clause past the bound is dropped, so it no longer narrows.
      {words + "report", {words + "report", words + "secret"}, true},
      {words + "NOT secret", {words + "report", words + "secret"}, true},
  };
  for (const Case& c : cases) {
    auto answer = index.query({.text = c.text}, nullptr);
    ASSERT_TRUE(answer) << c.text;
    Names got;
    for (const SearchHit& hit : answer->hits) got.push_back(hit.name);
    EXPECT_EQ(got, c.hits) << c.text;
    EXPECT_EQ(answer->terms_cut, c.cut) << c.text;
  }
}

TEST_F(IndexQueries, LimitsAndLengths) {
  std::vector<IndexEntry> items;
  // One entry more than the highest limit of 2000, so that limit has something to cut. The names
  // are equal and the addresses differ, which keeps them separate hits.
  for (int i = 0; i < 2001; ++i) items.push_back(file_item("file:///w/n" + std::to_string(10000 + i), "note"));
  add_root("file:///w", items);
  struct Case {
    std::optional<std::uint64_t> limit;
    std::optional<std::uint64_t> effective;
    std::size_t hits;
    bool capped;
  };
  // A limit of 0 is raised to 1 and 5000 is lowered to 2000, and the answer reports the limit that
  // was used. Without a limit all 2001 entries come back and nothing is capped.
  for (const Case& c : {Case{0, 1, 1, true}, Case{5000, 2000, 2000, true}, Case{2000, 2000, 2000, true},
                        Case{std::nullopt, std::nullopt, 2001, false}}) {
    auto answer = index.query({.text = "note", .limit = c.limit}, nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->limit, c.effective);
    EXPECT_EQ(answer->hits.size(), c.hits);
    EXPECT_EQ(answer->capped, c.capped);
  }
  // This text is 512 characters long but 513 bytes, because its last character takes two bytes in
  // UTF-8.
  EXPECT_EQ(index.query({.text = std::string(511, 'e') + "\xc3\xa9"}, nullptr).value_or(IndexAnswer{}).hits.size(), 0u);
  auto too_long = index.query({.text = std::string(513, 'e')}, nullptr);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(), "Search must be at most 512 characters.");
  // A folder address that decodes to a NUL character refuses the whole query, although the text is
  // valid.
  auto refused = index.query({.text = "note", .folder = "file:///w/%00"}, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, IndexError::Kind::Invalid);
}

TEST_F(IndexQueries, CancellingInterruptsSqliteAndLeavesTheConnectionClean) {
  add_root("file:///w", {file_item("file:///w/report", "report")});
  GCancellable* cancel = g_cancellable_new();
  g_cancellable_cancel(cancel);
  auto before = index.query({.text = "report"}, cancel);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().message(), "Operation cancelled.");
  // The handler interrupts a statement that is running once the cancellable is set.
  {
    // The inner block ends the use of this connection before the next search asks the index for
    // one.
    auto connection = index.connection();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(set_query_progress_handler(connection->get(), kQueryProgressSteps, cancel));
    // Counting to ten million keeps SQLite busy long enough for the progress handler to be called.
    // The cancellable is already set by then, so the statement ends with SQLITE_INTERRUPT instead
    // of a count.
    auto long_run = run_statement(connection->get(),
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000000) "
                                  "SELECT count(*) FROM n",
                                  {});
    ASSERT_FALSE(long_run);
    const auto* failure = std::get_if<DatabaseFailure>(&long_run.error().payload);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->code, SQLITE_INTERRUPT);
  }
  // The same pooled connection answers the next search without the old handler.
  g_object_unref(cancel);
  // This cancellable is not set. If the handler with the cancelled one were still installed, the
  // search would be interrupted instead of finding its entry.
  GCancellable* fresh = g_cancellable_new();
  auto after = index.query({.text = "report"}, fresh);
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->hits.size(), 1u);
  g_object_unref(fresh);
}

TEST(QueryWords, RequiredWordsComeFromSingleTermClauses) {
  const auto words = [](std::string_view text) {
    // The terms are folded with search_text_of, the same function that gives stored entries their
    // search text, so "Report" becomes "report".
    return required_query_words(SearchExpression::parse(text, search_text_of));
  };
  // Repeated words are given once, in the order they first appear.
  EXPECT_EQ(words("Report ab report"), (std::vector<std::string>{"report", "ab"}));
  // Neither side of an OR is required on its own, an excluded word must not be present, and a
  // pattern is not a plain word, so nothing is left.
  EXPECT_EQ(words("a OR b NOT c *.txt"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tw
