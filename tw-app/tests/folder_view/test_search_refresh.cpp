// Live search results following a fresh listing of the searched folder.
#include "tw-app/folder_view/search_refresh.hpp"

#include <gtest/gtest.h>

#include "tw-app/tests/folder_view/support.hpp"

namespace tw {
namespace {

using test::file_entry;
using test::names;

Entry at(const std::string& folder, const std::string& name, std::uint64_t size = 1) {
  Entry e = file_entry(name, size);
  e.uri = folder + "/" + name;
  return e;
}

class SearchRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    search.kind = ShownSearch::LiveResults;
    search.scope = ResultScope::FolderAndSubfolders;
    search.text = "report";
    search.names_and_contents = true;
    search.check = [this](std::vector<Entry> c, std::vector<Entry> n, std::uint64_t) {
      changed = std::move(c);
      candidates = std::move(n);
      ++checks;
    };
    search.sync_strip = [this] { ++strips; };
    search.run_search = [this] { ++runs; };
  }
  void TearDown() override {
    if (results) g_object_unref(results);
    if (store) g_object_unref(store);
  }
  const std::string folder = "file:///data";
  GListStore* results = nullptr;
  GListStore* store = nullptr;
  LiveSearch search;
  std::vector<Entry> changed, candidates;
  int checks = 0, strips = 0, runs = 0;
};

TEST_F(SearchRefreshTest, VanishedChildrenLeaveNewMatchesJoinAtTheEnd) {
  results = test::store_of({at(folder, "report-old.txt"), at(folder + "/sub", "report-deep.txt"),
                            at(folder, "report-kept.txt"), at(folder, "notes.txt", 5)});
  // The folder now: one result gone, one new match, notes.txt changed size, one new non-match.
  store = test::store_of({at(folder, "report-kept.txt"), at(folder, "report-new.txt"), at(folder, "notes.txt", 9),
                          at(folder, "other.txt")});
  search.results = results;
  refresh_search_after_listing(search, folder, G_LIST_MODEL(store), false, false);
  EXPECT_EQ(names(G_LIST_MODEL(results)),
            (std::vector<std::string>{"report-deep.txt", "report-kept.txt", "notes.txt", "report-new.txt"}));
  ASSERT_EQ(checks, 1);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].name, "notes.txt");
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].name, "other.txt");
  EXPECT_EQ(search.generation, 1u);
  EXPECT_EQ(strips, 1);
  // The same listing again: the candidate is pending already, nothing is appended twice.
  checks = 0;
  refresh_search_after_listing(search, folder, G_LIST_MODEL(store), false, false);
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(results)), 4u);
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(candidates.empty());
}

TEST_F(SearchRefreshTest, FullListGetsNothingAndHiddenMatchesStayOut) {
  std::vector<Entry> many;
  for (int i = 0; i < 500; ++i) many.push_back(at(folder + "/sub", "report-" + std::to_string(i)));
  results = test::store_of(std::move(many));
  Entry hidden = at(folder, ".report-hidden");
  hidden.is_hidden = true;
  std::vector<Entry> listed;
  listed.push_back(at(folder, "report-new.txt"));
  listed.push_back(hidden);
  store = test::store_of(std::move(listed));
  search.results = results;
  search.names_and_contents = false;
  refresh_search_after_listing(search, folder, G_LIST_MODEL(store), false, false);
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(results)), 500u);
  // Without the limit the visible match joins; the hidden one does not.
  refresh_search_after_listing(search, folder, G_LIST_MODEL(store), false, true);
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(results)), 501u);
  EXPECT_EQ(names(G_LIST_MODEL(results)).back(), "report-new.txt");
}

TEST_F(SearchRefreshTest, ScopesDecideWhetherToRunAgainOrLeaveAlone) {
  results = test::store_of({at(folder, "report-old.txt")});
  store = test::store_of({});
  search.results = results;
  struct Case {
    ResultScope scope;
    ShownSearch kind;
    int runs;
    std::size_t left;
  } cases[] = {{ResultScope::FolderAndCached, ShownSearch::LiveResults, 1, 1},
               {ResultScope::Cached, ShownSearch::Other, 1, 1},
               {ResultScope::FolderOnly, ShownSearch::LiveResults, 0, 1},
               {ResultScope::FolderAndSubfolders, ShownSearch::Other, 0, 1},
               {ResultScope::FolderAndSubfolders, ShownSearch::None, 0, 1}};
  for (const Case& c : cases) {
    runs = 0;
    search.scope = c.scope;
    search.kind = c.kind;
    refresh_search_after_listing(search, folder, G_LIST_MODEL(store), false, false);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(results)), c.left);
  }
}

// A result the window renamed into place is missing from a listing begun before the rename,
// which does not know the new name yet: it stays for that one. A listing begun after it that
// lacks it takes it out (the file went since).
TEST_F(SearchRefreshTest, ARenamedResultOutlivesOnlyAnOlderListing) {
  struct Case {
    const char* what;
    std::int64_t renamed_at, listing_started;
    std::vector<std::string> left;
  };
  for (const Case& c : {Case{"listing begun before the rename", 200, 100, {"groceries.txt", "report.txt"}},
                        Case{"listing begun after the rename", 100, 200, {"report.txt"}}}) {
    SCOPED_TRACE(c.what);
    if (results) g_object_unref(results);
    if (store) g_object_unref(store);
    results = test::store_of({at(folder, "groceries.txt"), at(folder, "report.txt")});
    store = test::store_of({at(folder, "list.txt"), at(folder, "report.txt")});
    search.results = results;
    search.renamed = {{folder + "/groceries.txt", c.renamed_at}};
    search.listing_started_us = c.listing_started;
    refresh_search_after_listing(search, folder, G_LIST_MODEL(store), false, false);
    EXPECT_EQ(names(G_LIST_MODEL(results)), c.left);
    // Once a listing has begun after the rename, the name is known to the listings.
    EXPECT_EQ(search.renamed.size(), c.renamed_at >= c.listing_started ? 1u : 0u);
    // A second listing after that lacks it takes it out.
    search.listing_started_us = 300;
    refresh_search_after_listing(search, folder, G_LIST_MODEL(store), false, false);
    EXPECT_EQ(names(G_LIST_MODEL(results)), std::vector<std::string>{"report.txt"});
  }
}

}  // namespace
}  // namespace tw
