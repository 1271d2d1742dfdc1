/*
 * Checks two small stores: the table of queued index requests and the JSON file of saved searches.
 * The request test queues through the index, plants odd rows with shell and then takes the queue,
 * which empties the table. The saved search tests build entries with create or for_folder, which
 * tidy and check the values, and pass them to add, remove and load, which work on one file in a
 * state folder. Each step there builds on the file the step before it left.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "index_fixture.hpp"
#include "tw-core/search/requests.hpp"
#include "tw-core/search/saved.hpp"

namespace tw {
namespace {

using IndexRequests = testing::IndexFixture;
using SavedSearchFile = testing::IndexFixture;

TEST_F(IndexRequests, QueuedRequestsAreTakenOnceInQueueOrder) {
  const SearchIndex index = open_index();
  const IndexRequest refresh{IndexRequest::Refresh{"file:///w"}};
  const IndexRequest cancel{IndexRequest::Cancel{"file:///w"}};
  const IndexRequest changed{IndexRequest::Changed{"file:///w", "file:///w/a \"b\""}};
  const IndexRequest pause{IndexRequest::PauseServer{"host.example"}};
  // The refresh request is queued first and again last. Its key, made of kind and address, is the
  // same both times, so one row remains, and it takes the later place: cancel, changed, pause,
  // refresh.
  for (const IndexRequest& r : {refresh, cancel, changed, pause, refresh}) ASSERT_TRUE(index.queue_index_request(r));
  // A changed request carries two addresses, stored together as a JSON array, so the quotes inside
  // the second address have to be escaped.
  EXPECT_EQ(shell("SELECT uri FROM index_requests WHERE kind='changed'"), R"(["file:///w","file:///w/a \"b\""])");
  EXPECT_EQ(shell("SELECT key FROM index_requests WHERE kind='refresh'"), "refresh:file:///w");
  // Rows that give no request are deleted with the rest.
  shell("INSERT INTO index_requests VALUES('odd', 'rescan-all', '', 1e12), "
        "('changed:x', 'changed', '[\"only one\"]', 1e12)");
  // The planted rows have an unknown kind and a changed request with one address where two are
  // needed. Neither may fail the take or stay in the table.
  auto taken = index.take_index_requests();
  ASSERT_TRUE(taken) << taken.error().message();
  EXPECT_EQ(*taken, (std::vector<IndexRequest>{cancel, changed, pause, refresh}));
  EXPECT_EQ(shell("SELECT count(*) FROM index_requests"), "0");
  auto empty = index.take_index_requests();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // A row the columns allow but queueing never writes fails the take and is kept.
  shell("INSERT INTO index_requests(key) VALUES('broken')");
  EXPECT_FALSE(index.take_index_requests());
  EXPECT_EQ(shell("SELECT count(*) FROM index_requests"), "1");
}

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(SavedSearchFile, AddRemoveAndTheFileForm) {
  const std::filesystem::path state = base / "state";
  // Loading before anything was saved is not an error; it gives an empty list.
  auto none = SavedSearches::load(state);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // The folder address loses its "./" step and trailing slash and the text its outer spaces. Equal
  // searches typed differently therefore become equal entries.
  auto first = SavedSearch::create("file:///home/ann/./docs/", "  report  ", "Reports");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->folder, "file:///home/ann/docs");
  EXPECT_EQ(first->text, "report");
  ASSERT_TRUE(SavedSearches::add(state, *first));
  struct stat st {};
  ASSERT_EQ(::stat(state.c_str(), &st), 0);
  // The mask leaves the permission bits of the mode. The state folder must be open to its owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The exact bytes are compared, so a change in member order, spacing or a final newline fails
  // here.
  EXPECT_EQ(read_file(state / "saved-searches.json"),
            R"([{"folder":"file:///home/ann/docs","text":"report","label":"Reports","search_in":"names","all_cached_folders":false}])");
  auto second = SavedSearch::create("file:///x", "plan", "");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->label, "Saved search");
  ASSERT_TRUE(SavedSearches::add(state, *second));
  // Same folder and text as the first search but another label. Adding it replaces the first entry
  // and moves it to the end, so the list stays at two.
  SavedSearch again = *first;
  again.label = "Again";
  auto list = SavedSearches::add(state, again);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].label, "Again");
  auto removed = SavedSearches::remove(state, *second);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, std::vector<SavedSearch>{again});
  EXPECT_EQ(SavedSearches::load(state).value_or(std::vector<SavedSearch>{}), std::vector<SavedSearch>{again});

  struct Refusal {
    const char* text;
    IndexError::Kind kind;
  };
  for (const Refusal& r : {Refusal{"   ", IndexError::Kind::EmptySavedSearch}}) {
    auto refused = SavedSearch::create("file:///x", r.text, "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, r.kind);
  }
  auto too_long = SavedSearch::create("file:///x", std::string(513, 'a'), "");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, IndexError::Kind::QueryTooLong);
}

TEST_F(SavedSearchFile, DamagedEntriesAreSkippedAndDamagedFilesRefused) {
  const std::filesystem::path state = base / "state";
  std::filesystem::create_directories(state);
  const auto put = [&](const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the mode is set and the file is loaded.
    std::ofstream(state / "saved-searches.json", std::ios::trunc) << text;
    ::chmod((state / "saved-searches.json").c_str(), 0600);
  };
  const std::string good = R"({"folder":"file:///a","text":"t","label":"L"})";
  // Entry b has an unknown search_in, c has an empty text, d has a label of 121 characters, one
  // too many, and 7 is not an object; these are skipped one by one. Entry e is kept: its search_in
  // is an object with the name as key, and its text is given twice. White space after the closing
  // bracket is allowed.
  put("[" + good + R"(,{"folder":"file:///b","text":"t","label":"L","search_in":"everything"},)" +
      R"({"folder":"file:///c","text":"","label":"L"},)" + R"({"folder":"file:///d","text":"t","label":")" +
      std::string(121, 'l') + R"("},{"folder":"file:///e","text":"u","label":"L","search_in":{"names_and_contents":null},)" +
      R"("all_cached_folders":true,"text":"v"},7]  )" + "\n");
  auto loaded = SavedSearches::load(state);
  ASSERT_TRUE(loaded) << loaded.error().message();
  ASSERT_EQ(loaded->size(), 2u);
  EXPECT_EQ((*loaded)[0].folder, "file:///a");
  EXPECT_EQ((*loaded)[0].search_in, SearchIn::Names);
  EXPECT_EQ((*loaded)[1].text, "v");  // the later of two values
  EXPECT_EQ((*loaded)[1].search_in, SearchIn::NamesAndContents);
  EXPECT_TRUE((*loaded)[1].all_cached_folders);

  // Damage outside a single entry refuses the whole file: no content at all, an object instead of
  // a list, or text after the list.
  for (const std::string& bad : {std::string(""), std::string("{}"), "[" + good + "]x"}) {
    put(bad);
    auto refused = SavedSearches::load(state);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().kind, IndexError::Kind::Io) << bad;
  }
  // This is a valid empty list, 1,048,578 bytes long with its brackets, so what refuses it is its
  // size.
  put("[" + std::string(1024 * 1024, ' ') + "]");
  auto large = SavedSearches::load(state);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().kind, IndexError::Kind::StateFileRefused);

  // Seventy entries, t0 to t69. Loading keeps the first 64, which ends the list at t63.
  std::string seventy = "[";
  for (int i = 0; i < 70; ++i)
    seventy += (i ? "," : "") + std::string(R"({"folder":"file:///a","text":"t)") + std::to_string(i) + R"(","label":"L"})";
  put(seventy + "]");
  auto first64 = SavedSearches::load(state);
  ASSERT_TRUE(first64);
  ASSERT_EQ(first64->size(), 64u);
  EXPECT_EQ(first64->back().text, "t63");
  auto more = SavedSearch::create("file:///a", "new", "L");
  ASSERT_TRUE(more);
  // Adding to a full list drops the oldest entry: t0 goes, t1 becomes the first and the new one is
  // last, still 64 in all.
  auto added = SavedSearches::add(state, *more);
  ASSERT_TRUE(added);
  ASSERT_EQ(added->size(), 64u);
  EXPECT_EQ(added->front().text, "t1");
  EXPECT_EQ(added->back().text, "new");
}

// The label a saved search gets names the text, trimmed of Unicode white space, and the
// folder's title; a label made too long by its text refuses the save, as an empty text does.
TEST(SavedSearchLabel, NamesTheTextAndTheFolder) {
  // Worked length for the last case: "Search for " is 11 characters and " in Documents" is 13, so
  // a text of 100 gives a label of 124, past the 120 allowed.
  const struct {
    std::string text;
    std::string kept;
    std::optional<std::string> label;  // none: refused
  } cases[] = {
      {"  report  ", "report", "Search for report in Documents"},
      {"kind:music beat", "kind:music beat", "Search for kind:music beat in Documents"},
      {"   ", "", std::nullopt},
      // No-break and ideographic spaces are white space too: neither saved nor shown.
      {"\u00A0report\u3000", "report", "Search for report in Documents"},
      {"\u2003\u00A0", "", std::nullopt},
      {std::string(100, 'x'), "", std::nullopt},  // the label would pass 120 characters
  };
  for (const auto& c : cases) {
    auto made = SavedSearch::for_folder("file:///home/ann/Documents/", c.text, "Documents");
    ASSERT_EQ(made.has_value(), c.label.has_value()) << c.text;
    if (!made) continue;
    EXPECT_EQ(made->label, *c.label);
    EXPECT_EQ(made->folder, "file:///home/ann/Documents");
    EXPECT_EQ(made->text, c.kept);
    EXPECT_EQ(made->search_in, SearchIn::Names);
    EXPECT_FALSE(made->all_cached_folders);
  }
}

}  // namespace
}  // namespace tw
