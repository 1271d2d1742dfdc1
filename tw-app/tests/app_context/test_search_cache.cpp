/*
 * Drives the search cache on the main loop, from starting its index service to letting it go, and
 * checks the plain functions that pick how a folder is searched. Requests take a callback and may
 * be answered later, so tests turn the loop through spin_until until the awaited state shows.
 * Several tests set or read the cache's own fields, such as the request serial, the timers and the
 * status, which lets them work without a running service. A snapshot updates the status and emits
 * signals, and the folder state is answered from that status.
 */
#include "tw-app/search/cache.hpp"
#include "tw-app/search/search_state.hpp"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tw-app/tests/support/captured_log.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/search/policy.hpp"

namespace tw {
namespace {

using CapturedWarnings = testing::CapturedLog;

// Runs the main loop until `done`; the bound only keeps a broken build from hanging.
template <typename Done>
bool spin_until(Done done) {
  // Up to 60000 rounds with a sleep of one millisecond make it give up after a minute or more.
  // `done` may be called twice per round and once more at the end, so it must bear being repeated.
  for (int i = 0; i < 60000 && !done(); ++i) {
    // FALSE keeps the iteration from blocking, so everything pending is dispatched before the
    // sleep.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done()) g_usleep(1000);
  }
  return done();
}

// The signals of the cache in the order they came.
struct Heard {
  std::vector<std::string> signals;
  std::vector<Connection> connections;
  // The handlers capture this, so a Heard must stay at the address where it was built for as long
  // as they are connected.
  explicit Heard(SearchCache& cache) {
    for (const char* name : {"status-changed", "contents-changed"})
      connections.push_back(connect(cache.object(), name, [this, name](TwSearchCache*) { signals.emplace_back(name); }));
  }
  std::size_t count(std::string_view name) const { return std::ranges::count(signals, name); }
};

class SearchCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_init();
    char* made = g_dir_make_tmp("tw-cache-XXXXXX", nullptr);
    base = made;
    g_free(made);
    // The tree is a sibling of the index folder the tests use, so a scan of the tree does not meet
    // the index's own files.
    tree = base / "tree";
    std::filesystem::create_directories(tree / "docs");
    std::ofstream(tree / "docs/report.txt") << "x";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  IndexTickStart start_in(const std::filesystem::path& folder) {
    IndexTickStart start;
    start.folder = folder;
    return start;
  }

  // A service whose tick thread could not open the index.
  static IndexServiceHandle failed_service(std::string text) {
    // The receiver is destroyed on return, so no thread ever takes settings from this channel. The
    // slot already holds an error text in place of a worker, which is how the cache learns that
    // the open failed.
    auto [sender, receiver] = tick_settings_channel();
    auto slot = std::make_shared<IndexWorkerSlot>();
    slot->fill(std::move(text));
    return IndexServiceHandle{std::move(sender), std::move(slot)};
  }

  std::filesystem::path base;
  std::filesystem::path tree;
};

TEST_F(SearchCacheTest, AServiceThatCannotStartLeavesOneWarningAndEveryOperationAnswersNotRunning) {
  auto cache = std::make_shared<SearchCache>();
  CapturedWarnings warnings;
  // The starter is passed in, so the failure needs no exhausted system; EAGAIN is what thread
  // creation reports when resources run out.
  start_search_cache(cache, start_in(base / "index"), [](IndexTickStart) -> std::expected<IndexServiceHandle, IndexError> {
    return std::unexpected(IndexError::start_failed(IoError::from_errno(EAGAIN)));
  });
  ASSERT_EQ(warnings.texts().size(), 1u);
  EXPECT_TRUE(warnings.texts()[0].starts_with("The search cache could not start: ")) << warnings.texts()[0];
  EXPECT_FALSE(cache->service);
  EXPECT_EQ(cache->poll_timer, 0u);
  EXPECT_EQ(cache->request_serial, 0u);

  std::optional<SearchCacheResult<void>> added;
  cache->add_root("file:///srv", "", false, [&](SearchCacheResult<void> r) { added = std::move(r); });
  // No loop is run here: the refusal must reach the callback before add_root returns.
  ASSERT_TRUE(added && !*added);
  EXPECT_EQ(added->error().message(), "The search cache is not running.");
  // The checking entry points say nothing; pins report the sentence.
  cache->note_changed_locations({"file:///srv/a"});
  cache->pause_server_indexing("nas");
  cache->index_pinned_folders({{"file:///srv", "Srv"}}, {});
  EXPECT_EQ(warnings.texts().back(), "Could not index the pinned folders: The search cache is not running.");
  // Two in all, one from the start and one from the pins, so the two calls before the pins added
  // none.
  EXPECT_EQ(warnings.texts().size(), 2u);
}

TEST_F(SearchCacheTest, AnIndexThatCouldNotOpenAnswersCouldNotStartAndOnlyTheNewestRefreshSpeaks) {
  auto cache = std::make_shared<SearchCache>();
  cache->service = failed_service("the folder is a file");
  CapturedWarnings warnings;
  std::optional<SearchCacheResult<void>> added;
  cache->add_root("file:///srv", "", false, [&](SearchCacheResult<void> r) { added = std::move(r); });
  ASSERT_TRUE(spin_until([&] { return added.has_value(); }));
  ASSERT_FALSE(*added);
  EXPECT_EQ(added->error().message(), "The search cache could not start: the folder is a file");

  // Two refreshes in a row: the older answer is dropped whenever it comes.
  cache->request_refresh(false);
  cache->request_refresh(false);
  ASSERT_TRUE(spin_until([&] { return !warnings.texts().empty(); }));
  // By the time this request's warning is in, a late answer to the first one has had its chance to
  // speak too; three requests must leave exactly two warnings.
  cache->request_refresh(false);
  ASSERT_TRUE(spin_until([&] { return warnings.texts().size() >= 2; }));
  EXPECT_EQ(warnings.texts(), std::vector<std::string>(2, "Could not read the search cache: The search cache could not start: the folder is a file"));
  EXPECT_FALSE(cache->roots_snapshot());

  // Only trash addresses: nothing starts (the real address after it is what warns).
  warnings.clear();
  cache->note_changed_locations({"trash:///a", "trash:"});
  cache->note_changed_locations({"file:///srv/a"});
  ASSERT_TRUE(spin_until([&] { return !warnings.texts().empty(); }));
  // With one warning from the file address and one from this refresh, a total of two shows that
  // the trash addresses caused none.
  cache->request_refresh(false);
  ASSERT_TRUE(spin_until([&] { return warnings.texts().size() >= 2; }));
  EXPECT_EQ(warnings.texts()[0], "Could not update the search cache: The search cache could not start: the folder is a file");
  EXPECT_EQ(warnings.texts().size(), 2u);
  cache->stop();
}

TEST_F(SearchCacheTest, SnapshotsEmitContentsChangedOnlyWhenTheNamesMayHaveChanged) {
  auto cache = std::make_shared<SearchCache>();
  Heard heard(*cache);
  // The rows build on each other, since each is compared with the snapshot before. Revision 0 is
  // announced as new at first only because nothing was stored; the second 0 is not, and 4 is
  // again. A forced flag is good for one snapshot.
  const struct {
    std::uint64_t revision;
    bool force;
    std::vector<std::string> expected;
  } steps[] = {
      {0, false, {"status-changed", "contents-changed"}},  // the first snapshot, even of an empty index
      {0, false, {"status-changed"}},
      {0, true, {"status-changed", "contents-changed"}},
      {0, false, {"status-changed"}},  // the flag was used up
      {4, false, {"status-changed", "contents-changed"}},
  };
  for (const auto& step : steps) {
    heard.signals.clear();
    cache->force_contents_changed = step.force;
    cache->emit_changes(IndexStatus{.revision = step.revision});
    EXPECT_EQ(heard.signals, step.expected) << step.revision << step.force;
    EXPECT_EQ(cache->roots_snapshot()->revision, step.revision);
  }
}

TEST_F(SearchCacheTest, FolderCacheStateFollowsTheSnapshotsEnabledRoots) {
  SearchCache cache;
  EXPECT_EQ(cache.folder_cache_state("file:///srv/docs/"), FolderCacheState::Cacheable);  // nothing read yet
  cache.status = IndexStatus{.roots = {IndexRoot{.uri = "file:///srv/docs"},
                                       IndexRoot{.uri = "file:///srv/off", .caching = RootCaching::Disabled}}};
  const struct {
    const char* address;
    FolderCacheState state;
  } cases[] = {
      {"file:///srv/docs/", FolderCacheState::Cached},   {"file:///srv/docs", FolderCacheState::Cached},
      {"file:///srv/off", FolderCacheState::Cacheable},  {"file:///srv", FolderCacheState::Cacheable},
      {"tw:home", FolderCacheState::NotCacheable},       {"tw:pc", FolderCacheState::NotCacheable},
      {"network:///", FolderCacheState::NotCacheable},    {"mtp://phone/Internal", FolderCacheState::NotCacheable},
      {"gphoto2://camera/", FolderCacheState::NotCacheable}, {"smb://nas/", FolderCacheState::NotCacheable},
      {"smb://nas/share", FolderCacheState::Cacheable},
      // Pages of items and archive folders are offered; the index answers for them when asked.
      {"tw:gallery", FolderCacheState::Cacheable},    {"trash:///", FolderCacheState::Cacheable},
      {"recent:///", FolderCacheState::Cacheable},    {"tw-zip:file%3A%2F%2F%2Fa.zip/", FolderCacheState::Cacheable},
      {"", FolderCacheState::Cacheable},
  };
  for (const auto& c : cases) EXPECT_EQ(cache.folder_cache_state(c.address), c.state) << c.address;
  cache.status->roots.push_back(IndexRoot{.uri = "/"});
  EXPECT_EQ(cache.folder_cache_state(""), FolderCacheState::Cached) << "an empty address is the root \"/\"";
}

TEST(QuickAccessFolders, OnlyTheNetDifferenceSinceTheRememberedListIsIndexed) {
  using List = std::vector<PinRecord>;
  std::optional<List> remembered;
  // The first list is only remembered: with nothing to compare it to, folders that were pinned
  // already are not reported as added.
  EXPECT_TRUE(remember_quick_access_folders(remembered, {{"file:///a", "A"}}, false).empty());  // nothing before
  ASSERT_TRUE(remembered);
  // Each step is compared with the list left by the one before: going from a and b to c alone
  // reports c added, a and b removed.
  const struct {
    List now;
    List added;
    std::vector<std::string> removed;
  } steps[] = {
      {{{"file:///a/", "A"}}, {}, {}},  // one trailing slash is no change
      {{{"file:///a", "A"}, {"file:///b", "B"}}, {{"file:///b", "B"}}, {}},
      {{{"file:///c", "C"}}, {{"file:///c", "C"}}, {"file:///a", "file:///b"}},
      {{{"file:///c", "C"}}, {}, {}},
  };
  for (const auto& step : steps) {
    QuickAccessChange change = remember_quick_access_folders(remembered, step.now, false);
    EXPECT_EQ(change.added, step.added);
    EXPECT_EQ(change.removed, step.removed);
  }
  // Skipping neither compares nor replaces.
  EXPECT_TRUE(remember_quick_access_folders(remembered, {}, true).empty());
  // The list still holds c; a comparison with the empty list would have reported it as removed.
  EXPECT_EQ(remembered->size(), 1u);
}

TEST_F(SearchCacheTest, ACachedFolderIsScannedFoundAndStopLetsTheIndexGo) {
  auto cache = std::make_shared<SearchCache>();
  Heard heard(*cache);
  const std::filesystem::path folder = base / "index";
  start_search_cache(cache, start_in(folder));
  ASSERT_TRUE(cache->service);
  // Starting already asks for one refresh, whose snapshot brings the two signals awaited below.
  EXPECT_EQ(cache->request_serial, 1u);
  EXPECT_NE(cache->poll_timer, 0u);
  ASSERT_TRUE(spin_until([&] { return heard.count("contents-changed") == 1; }));
  EXPECT_EQ(heard.signals, (std::vector<std::string>{"status-changed", "contents-changed"}));

  const std::string root = "file://" + tree.string();
  std::optional<SearchCacheResult<void>> added;
  cache->add_root(root, "Tree", false, [&](SearchCacheResult<void> r) { added = std::move(r); });
  ASSERT_TRUE(spin_until([&] { return added.has_value(); }));
  ASSERT_TRUE(*added) << added->error().message();
  // The worker's notifications reach the snapshot without anyone asking.
  ASSERT_TRUE(spin_until([&] {
    // The wait is for Ready, not just for the root to appear, since a query sent before the scan
    // is done might miss report.txt.
    auto snapshot = cache->roots_snapshot();
    return snapshot && snapshot->roots.size() == 1 && snapshot->roots[0].status == RootStatus::Ready;
  }));
  EXPECT_EQ(cache->folder_cache_state(root + "/"), FolderCacheState::Cached);

  std::optional<SearchCacheResult<IndexAnswer>> answer;
  cache->query({.text = "report"}, Ref<GCancellable>(), [&](SearchCacheResult<IndexAnswer> r) { answer = std::move(r); });
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  ASSERT_TRUE(*answer);
  ASSERT_EQ((*answer)->hits.size(), 1u);
  EXPECT_EQ((*answer)->hits[0].name, "report.txt");

  // Taken before stop(), which clears the service, and weak so that the test itself does not keep
  // the slot alive.
  std::weak_ptr<IndexWorkerSlot> slot = cache->service->worker_slot;
  cache->stop();
  EXPECT_FALSE(cache->service);
  EXPECT_EQ(cache->poll_timer, 0u);
  // Stopped and joined: the owner lock is free at once.
  auto lock = open_index_owner_lock(folder);
  ASSERT_TRUE(lock);
  EXPECT_TRUE(try_take_index_owner_lock(*lock));
  // The slot may outlive stop() for a moment while the tick thread winds down, hence the loop
  // rather than a direct check.
  EXPECT_TRUE(spin_until([&] { return slot.expired(); })) << "the tick thread ends with its channel";
}

TEST_F(SearchCacheTest, PollAsksOnlyWhileAWindowShowsAndEndsWhenTheCacheIsGone) {
  auto cache = std::make_shared<SearchCache>();
  std::weak_ptr<SearchCache> weak = cache;
  // Windows that earlier tests of this program left showing would count.
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    // The list model hands out a new reference, which adopt takes over so that it is released each
    // round.
    auto widget = Ref<GtkWidget>::adopt(GTK_WIDGET(g_list_model_get_item(toplevels, i)));
    gtk_widget_set_visible(widget.get(), FALSE);
  }
  // True keeps the timer going even when nothing was asked, so polling picks up again once a
  // window shows.
  EXPECT_TRUE(SearchCache::poll(weak));
  EXPECT_EQ(cache->request_serial, 0u);  // no window shows

  GtkWidget* window = gtk_window_new();
  gtk_window_present(GTK_WINDOW(window));
  EXPECT_TRUE(any_window_visible());
  EXPECT_TRUE(SearchCache::poll(weak));
  EXPECT_EQ(cache->request_serial, 1u);
  // An ordinary poll is not forced, so whether contents-changed follows is left to the revision.
  EXPECT_FALSE(cache->force_contents_changed);

  gtk_widget_set_visible(window, FALSE);
  EXPECT_FALSE(any_window_visible());
  EXPECT_TRUE(SearchCache::poll(weak));
  EXPECT_EQ(cache->request_serial, 1u);
  gtk_window_destroy(GTK_WINDOW(window));

  cache.reset();
  CapturedWarnings debug_lines(G_LOG_LEVEL_DEBUG);  // a weak reference that fails is no warning
  // False ends the timer. poll gets only a weak reference, so a running timer does not keep the
  // cache alive after its last owner lets go.
  EXPECT_FALSE(SearchCache::poll(weak));
  EXPECT_EQ(debug_lines.texts(), std::vector<std::string>{"Failed to upgrade `cache`"});
}

TEST_F(SearchCacheTest, BurstsOfChangesBecomeOneForcedRefresh) {
  auto cache = std::make_shared<SearchCache>();
  for (int i = 0; i < 5; ++i) cache->schedule_refresh();
  EXPECT_NE(cache->refresh_timer, 0u);
  ASSERT_TRUE(spin_until([&] { return cache->refresh_timer == 0; }));
  EXPECT_EQ(cache->request_serial, 1u);
  // Five calls share one timer, and its firing makes one request. The flag remains set because no
  // service is there to bring the snapshot that would use it up.
  EXPECT_TRUE(cache->force_contents_changed);
}

TEST(SearchRoads, TheRoadFollowsTheScopeTheCacheCoverageAndWhetherTheFolderIsRemote) {
  using R = SearchRoad;
  const std::vector<IndexRoot> roots = {IndexRoot{.uri = "file:///srv/docs/"}, IndexRoot{.uri = "sftp://nas/share/sub"},
                                        IndexRoot{.uri = "file:///srv/off", .caching = RootCaching::Disabled}};
  const struct {
    RoadChoice choice;
    const char* folder;
    R road;
    std::uint8_t coverage;
  } cases[] = {
      {{}, "file:///srv/docs", R::Cached, 3},
      {{}, "file:///srv/docs/deep", R::Cached, 3},
      {{}, "file:///srv", R::LiveWalk, 2},  // a local folder is walked even when parts are cached
      {{.remote = true}, "sftp://nas/share", R::PartlyCached, 2},
      {{.remote = true}, "sftp://nas/other", R::FolderOnly, 0},
      {{}, "file:///srv/off", R::LiveWalk, 0},  // switched off roots count for nothing
      {{.no_words = true}, "file:///srv/docs", R::LiveWalk, 3},  // the cache holds names only
      {{.no_words = true, .remote = true}, "sftp://nas/share/sub", R::FolderOnly, 3},
      {{.contents = true}, "file:///srv/docs", R::LiveWalk, 3},
      {{.current_only = true}, "file:///srv/docs", R::FolderOnly, 3},
      {{.current_only = true, .contents = true}, "file:///srv/docs", R::LiveWalk, 3},
      {{.all_cached = true}, "file:///elsewhere", R::Cached, 3},
      {{.all_cached = true, .no_words = true}, "file:///elsewhere", R::Cached, 3},
  };
  for (const auto& c : cases) {
    const auto [road, coverage] = choose_search_road(c.choice, roots, c.folder);
    EXPECT_EQ(road, c.road) << c.folder;
    EXPECT_EQ(coverage, c.coverage) << c.folder;
  }
}

// Each place either has a folder to search, walked or cached like any folder, or is only
// filtered because it is not a local path; the program's own pages have nothing to search.
TEST(SearchRoads, EachPlaceSearchesItsOwnFolderOrOnlyFiltersIt) {
  using R = SearchRoad;
  const std::vector<IndexRoot> roots = {IndexRoot{.uri = "file:///home/ann/docs"}};
  const std::vector<MountedType> mounts = {MountedType{.mount_point = "/"},
                                           MountedType{.mount_point = "/mnt/nas", .fs_type = "nfs4"}};
  const struct {
    const char* location;
    std::optional<std::string> folder;
    R road;
  } cases[] = {
      {"tw:home", "file:///home/ann", R::LiveWalk},
      {"file:///home/ann/docs", "file:///home/ann/docs", R::Cached},
      {"file:///mnt/nas/share", "file:///mnt/nas/share", R::FolderOnly},
      {"trash:///", "trash:///", R::FolderOnly},
      {"recent:///", "recent:///", R::FolderOnly},
      {"tw-zip:///home/ann/a.zip!/inner/", "tw-zip:///home/ann/a.zip!/inner/", R::FolderOnly},
      {"sftp://nas/share", "sftp://nas/share", R::FolderOnly},
      {"tw:gallery", "tw:gallery", R::FolderOnly},
      {"tw:recent-locations", "tw:recent-locations", R::FolderOnly},
      {"tw:pc", std::nullopt, R::FolderOnly},
      {"tw:settings", std::nullopt, R::FolderOnly},
      {"network:///", std::nullopt, R::FolderOnly},
      {"", std::nullopt, R::FolderOnly},
  };
  for (const auto& c : cases) {
    const auto folder = search_folder_of(c.location, "/home/ann");
    EXPECT_EQ(folder, c.folder) << c.location;
    // Places without a folder end here; the road in their rows is not compared.
    if (!folder) continue;
    const RoadChoice choice{.remote = is_network_location(*folder, &mounts)};
    EXPECT_EQ(choose_search_road(choice, roots, *folder).first, c.road) << c.location;
  }
}

}  // namespace
}  // namespace tw
