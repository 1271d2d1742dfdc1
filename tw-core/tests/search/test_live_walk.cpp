/*
 * Runs walk_live_search against a small real directory tree and checks which entries it delivers,
 * in what order and in what batches. SetUp rebuilds the tree for each test, request() turns search
 * text into a LiveWalkRequest on that tree, and walk() flattens the delivered batches into a list
 * of names. Tests that expect an error, or need entry URIs or a cancellable, call walk_live_search
 * directly.
 */
#include <gio/gio.h>

#include <algorithm>
#include <fstream>

#include "index_fixture.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {
namespace {

class LiveWalks : public testing::IndexFixture {
 protected:
  void SetUp() override {
    IndexFixture::SetUp();
    tree = base / "walk";
    for (const char* dir : {"a/b", "app/node_modules", ".secret", "empty"}) std::filesystem::create_directories(tree / dir);
    for (const char* file : {"report.txt", "a/report-a.txt", "a/b/report-b.txt", "a/notes.txt", "app/package.json",
                             "app/node_modules/report-dep.js", ".secret/report-hidden.txt", "bundle.zip"})
      std::ofstream(tree / file) << "plain words here";
    // Reopening truncates the file, so this text replaces the plain words. It contains "report"
    // while the name does not, so a name-only search for "report" must leave notes.txt out.
    std::ofstream(tree / "a/notes.txt") << "the quarterly report is late";
    // The link points back into the same tree, so a walk that entered it would list report-a.txt
    // and report-b.txt twice.
    std::filesystem::create_directory_symlink(tree / "a", tree / "link-to-a");
    uri = policy_file_location(tree.string());
  }

  LiveWalkRequest request(std::string_view text) {
    LiveWalkRequest r;
    r.folder = uri;
    r.expression = SearchExpression::parse(text, search_text_of);
    return r;
  }

  // Sorting is left to the caller so that delivery order stays testable. batches is incremented,
  // not reset, so it must start at zero; capped is written only when the walk succeeds.
  std::vector<std::string> walk(const LiveWalkRequest& r, bool* capped = nullptr, std::size_t* batches = nullptr) {
    std::vector<std::string> names;
    auto outcome = walk_live_search(r, nullptr, [&](std::vector<Entry> batch) {
      if (batches) ++*batches;
      for (const Entry& e : batch) names.push_back(e.name);
    });
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().message());
    if (capped && outcome) *capped = outcome->capped;
    return names;
  }

  std::filesystem::path tree;
  std::string uri;
};

TEST_F(LiveWalks, FindsMatchesLevelByLevelWithoutEnteringLinksOrBuildFolders) {
  auto names = walk(request("report"));
  // Breadth first: the walked folder's own items come before those of its subfolders.
  ASSERT_FALSE(names.empty());
  // Order has to be checked before the sort below destroys it.
  EXPECT_EQ(names.front(), "report.txt");
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"report-a.txt", "report-b.txt", "report-hidden.txt", "report.txt"}));
  auto hidden_skipped = request("report");
  hidden_skipped.skip_hidden = true;
  auto shown = walk(hidden_skipped);
  EXPECT_EQ(std::ranges::count(shown, std::string("report-hidden.txt")), 0);
  // The link is tested as an item but never entered.
  EXPECT_EQ(walk(request("link")), std::vector<std::string>{"link-to-a"});
  auto current = request("report");
  current.include_subfolders = false;
  EXPECT_EQ(walk(current), std::vector<std::string>{"report.txt"});
}

TEST_F(LiveWalks, ContentsFacetsAndTheCap) {
  auto contents = request("quarterly");
  EXPECT_TRUE(walk(contents).empty());
  contents.search_contents = true;
  EXPECT_EQ(walk(contents), std::vector<std::string>{"notes.txt"});
  auto folders = request("a");
  folders.facets.kind = KindFacet::Folders;
  auto names = walk(folders);
  std::ranges::sort(names);
  // The link counts as a folder because its target is one. The folders b, empty, .secret and
  // node_modules have no "a" in their names.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "app", "link-to-a"}));
  for (int i = 0; i < 300; ++i) std::ofstream(tree / ("many-" + std::to_string(i))) << "";
  auto capped_request = request("many");
  capped_request.cap = 200;
  bool capped = false;
  std::size_t batches = 0;
  // With 300 matches and a cap of 200, the batches hold 128 and 72 entries.
  EXPECT_EQ(walk(capped_request, &capped, &batches).size(), 200u);
  EXPECT_TRUE(capped);
  EXPECT_EQ(batches, 2u);  // 128, then the rest
  // Starts as true so the check below passes only if the walk really reported false.
  bool not_capped = true;
  EXPECT_EQ(walk(request("many"), &not_capped).size(), 300u);
  EXPECT_FALSE(not_capped);
}

TEST_F(LiveWalks, FailuresAndCancelling) {
  auto missing = request("x");
  missing.folder = uri + "/gone";
  auto failed = walk_live_search(missing, nullptr, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, IndexError::Kind::Listing);
  auto refused = request("x");
  // %00 decodes to a NUL byte, which no file path can contain.
  refused.folder = "file:///a/%00";
  EXPECT_EQ(walk_live_search(refused, nullptr, {}).error().kind, IndexError::Kind::Invalid);
  GCancellable* cancel = g_cancellable_new();
  // Cancelling before the walk starts keeps the result independent of timing.
  g_cancellable_cancel(cancel);
  EXPECT_EQ(walk_live_search(request("x"), cancel, {}).error().kind, IndexError::Kind::Cancelled);
  g_object_unref(cancel);
  EXPECT_TRUE(is_system_folder("/usr/share"));
  // Shares the leading text "/usr" but is a different folder, so a bare prefix comparison would
  // fail here.
  EXPECT_FALSE(is_system_folder("/usrx"));
}

// A new keystroke cancels the walk: the archive read it started must see that and stop.
TEST_F(LiveWalks, ArchiveReadsGetTheWalksCancellable) {
  GCancellable* walk_cancel = g_cancellable_new();
  std::vector<GCancellable*> seen;
  // No name in the tree contains "inner", so a match can come only from the archive reader.
  auto r = request("inner");
  r.archives = LiveWalkArchives{
      "", [](std::string_view name, std::string_view) { return name.ends_with(".zip"); },
      [&](std::string_view archive, const std::function<bool(std::string_view)>& test,
          GCancellable* cancellable) -> IndexResult<std::vector<Entry>> {
        seen.push_back(cancellable);
        Entry member = Entry::from_parts(std::string(archive) + "/inner.txt", "inner.txt", false, 3, false, 0);
        if (!test(member.name)) return std::vector<Entry>();
        return std::vector<Entry>{member};
      }};
  std::vector<std::string> names;
  auto outcome = walk_live_search(r, walk_cancel, [&](std::vector<Entry> batch) {
    for (const Entry& e : batch) names.push_back(e.uri);
  });
  ASSERT_TRUE(outcome);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], walk_cancel);
  EXPECT_EQ(names, std::vector<std::string>{uri + "/bundle.zip/inner.txt"});
  // The stand-in reader stops on a cancelled walk too.
  g_cancellable_cancel(walk_cancel);
  // The reader above never returns an error, so this failure has to come from
  // search_archive_members itself.
  EXPECT_FALSE(search_archive_members(*r.archives, uri + "/bundle.zip", {}, walk_cancel));
  g_object_unref(walk_cancel);
}

}  // namespace
}  // namespace tw
