/*
 * Tests the index worker against a real folder tree, a real database and real file watches. Most
 * tests set a root, call run, which makes one pass and hands scans and checks to the worker's
 * index thread, and then poll the database or the worker's state until the expected result shows.
 * Only one worker at a time owns the index, through a lock; others queue requests for it, so a
 * test that needs a new owner must end the old one first. Later groups cover the tick thread, an
 * owner killed in mid-scan, and the operations on folders, servers and pins.
 */
#include <gio/gio.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "index_fixture.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/query.hpp"
#include "tw-core/search/worker.hpp"

namespace tw {
namespace {

// Waits, without any bound on how long things take, for the database to say what it should;
// the limit only keeps a broken build from hanging.
template <typename Done>
bool eventually(Done done) {
  // 6000 tries with 10 ms between them make about a minute, plus the time that done() takes.
  // done() is called on every try, so callers put worker->run in it when passes are needed to move
  // the work on.
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class IndexWorkers : public testing::IndexFixture {
 protected:
  void SetUp() override {
    IndexFixture::SetUp();
    index = open_index();
    tree = base / "tree";
    // Every folder holds a file whose name contains report, except app, whose only direct file is
    // package.json. A search for report thus shows at once whether node_modules or .hidden was
    // indexed by mistake, as report.js or report.cfg would turn up.
    for (const char* dir : {"docs/deep", "app/node_modules/pkg", ".hidden"}) std::filesystem::create_directories(tree / dir);
    for (const char* file : {"docs/report.txt", "docs/deep/report-old.txt", "app/package.json",
                             "app/node_modules/pkg/report.js", ".hidden/report.cfg"})
      std::ofstream(tree / file) << "x";
    root = policy_file_location(tree.string());
  }

  // Adds a failure and returns null when the worker cannot start, so callers assert on the pointer
  // before they use it. The lister can be replaced to block, fail or count.
  std::shared_ptr<IndexWorker> spawn(FolderLister lister = list_index_folder) {
    auto worker = IndexWorker::spawn(index, std::move(lister), IndexChangeNotifier(), IndexLimits{});
    if (!worker) ADD_FAILURE() << worker.error().message();
    return worker ? std::move(*worker) : nullptr;
  }

  std::string status() { return shell("SELECT status FROM roots WHERE uri='" + root + "'"); }

  // Makes a pass on every try, as a pass is what starts the scan of a new root. A root that is
  // Ready already satisfies this after one pass, so it does not prove that another scan took
  // place.
  bool scanned(IndexWorker& worker) {
    return eventually([&] {
      EXPECT_TRUE(worker.run({}));
      return status() == "Ready";
    });
  }

  // A failed query is recorded as a failure and gives an empty list, so a test that expects no
  // names still fails when the query itself broke. The names keep the order of the answer.
  std::vector<std::string> found(std::string text) {
    auto answer = index.query({.text = std::move(text)}, nullptr);
    EXPECT_TRUE(answer);
    std::vector<std::string> names;
    if (answer)
      for (const SearchHit& hit : answer->hits) names.push_back(hit.name);
    return names;
  }

  SearchIndex index;
  std::filesystem::path tree;
  // The address of tree as the roots table holds it, without a slash at the end; tests append
  // parts such as /docs to name folders below it.
  std::string root;
};

TEST_F(IndexWorkers, OwnerScansNewRootsAndFollowsChangedFolders) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*worker));
  EXPECT_EQ(found("report"), (std::vector<std::string>{"report-old.txt", "report.txt"}));
  // tree, docs, docs/deep and app: the build folder and the hidden one stay out.
  EXPECT_EQ(shell("SELECT update_mode, watch_count, watch_error FROM roots"), "Live local events|4|");
  // A changed folder is listed again at the next pass.
  std::ofstream(tree / "docs/report-new.txt") << "x";
  // Removes report-old.txt along with its folder. The one listing of docs must therefore both add
  // report-new.txt and drop the names below a subfolder that is gone.
  std::filesystem::remove_all(tree / "docs/deep");
  ASSERT_TRUE(worker->note_folder_changed(root, root + "/docs", std::chrono::steady_clock::now()));
  ASSERT_TRUE(eventually([&] {
    EXPECT_TRUE(worker->run({}));
    return found("report") == std::vector<std::string>{"report-new.txt", "report.txt"};
  }));
  // A folder outside the root is not noted.
  ASSERT_TRUE(worker->note_folder_changed(root, "file:///elsewhere", std::chrono::steady_clock::now()));
  EXPECT_TRUE(worker->state()->changed_folders.empty());
}

// Many small folders: no entry past the root's budget is written and none below it is lost.
// A full scan writes each batch the lister hands over before the lister goes on: what the scan
// has seen is in the database file at once, folder by folder.
TEST_F(IndexWorkers, AFullScanWritesEachListedBatchAtOnce) {
  const std::filesystem::path many = base / "batches";
  for (int d = 0; d < 6; ++d) {
    const std::filesystem::path dir = many / ("d" + std::to_string(d));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < 3; ++f) std::ofstream(dir / ("f" + std::to_string(f) + ".txt")) << "x";
  }
  const std::string many_root = policy_file_location(many.string());
  // After each batch: how many entries the lister had handed over, and how many the file held.
  auto seen = std::make_shared<std::vector<std::pair<std::size_t, std::string>>>();
  auto handed = std::make_shared<std::size_t>(0);
  const std::string count_sql = "SELECT count(*) FROM entries WHERE root='" + many_root + "'";
  FolderLister watching = [this, seen, handed, count_sql](std::string_view folder, bool skip_hidden,
                                                         GCancellable* cancellable,
                                                         const FolderBatchHandler& handler) -> IndexResult<void> {
    // Sits between the lister and the worker's own handler. The size is added before the batch is
    // moved away, and the rows are counted only after the handler returns, so each pair compares
    // what was handed over with what is stored at that moment.
    const FolderBatchHandler counted = [&](std::vector<IndexEntry> batch) -> IndexResult<void> {
      *handed += batch.size();
      auto handled = handler(std::move(batch));
      seen->emplace_back(*handed, shell(count_sql));
      return handled;
    };
    return list_index_folder(folder, skip_hidden, cancellable, counted);
  };
  auto worker = spawn(watching);
  ASSERT_TRUE(worker);
  // This pass comes before the root is set, so it finds nothing to scan. The only scan is the one
  // from refresh_root below, which keeps the number of batches at exactly seven.
  ASSERT_TRUE(worker->run({}));
  ASSERT_TRUE(index.set_root(many_root, RootCaching::Enabled, "Batches", HiddenItems::Skip));
  ASSERT_TRUE(worker->refresh_root(many_root));
  ASSERT_TRUE(eventually([&] { return shell("SELECT status FROM roots WHERE uri='" + many_root + "'") == "Ready"; }));
  ASSERT_EQ(seen->size(), 7u) << "the root and its six folders, one batch each";
  // The root's batch holds its 6 folders and each folder adds 3 files, so the totals are 6, 9, 12,
  // 15, 18, 21 and 24. A worker that gathered several batches before writing would show a lower
  // count in the database.
  for (const auto& [listed, held] : *seen) EXPECT_EQ(held, std::to_string(listed)) << "after " << listed << " entries";
}

TEST_F(IndexWorkers, AScanOfManySmallFoldersWritesEveryEntryUpToTheRootsBudget) {
  const std::filesystem::path many = base / "many";
  for (int d = 0; d < 40; ++d) {
    // d / 8 runs from 0 to 4, which spreads the 40 inner folders over 5 outer ones.
    const std::filesystem::path dir = many / ("d" + std::to_string(d / 8)) / ("e" + std::to_string(d));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < 3; ++f) std::ofstream(dir / ("f" + std::to_string(f) + ".txt")) << "x";
  }
  const std::string many_root = policy_file_location(many.string());
  // 5 + 40 folders and 120 files.
  struct Case {
    std::uint64_t budget;
    const char* entries;
    const char* status;
    // The three budgets lie above, exactly at and below the 165 entries. Reaching the budget is no
    // error, so 165 still ends as Ready; with 50 the scan stops at exactly 50 rows and says why.
    // The root folder itself is not counted.
    bool limit_message;
  } cases[] = {{1000, "165", "Ready", false}, {165, "165", "Ready", false}, {50, "50", "Incomplete / offline", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    auto spawned = IndexWorker::spawn(index, list_index_folder, IndexChangeNotifier(),
                                      IndexLimits{.max_root_entries = c.budget});
    ASSERT_TRUE(spawned);
    ASSERT_TRUE((*spawned)->run({}));
    ASSERT_TRUE(index.set_root(many_root, RootCaching::Enabled, "Many", HiddenItems::Skip));
    ASSERT_TRUE((*spawned)->refresh_root(many_root));
    const std::string status_sql = "SELECT status FROM roots WHERE uri='" + many_root + "'";
    ASSERT_TRUE(eventually([&] {
      const std::string now = shell(status_sql);
      // Both states are final, so a scan that stops at its budget ends the wait as well and is
      // judged by the checks below.
      return now == "Ready" || now == "Incomplete / offline";
    }));
    EXPECT_EQ(shell(status_sql), c.status);
    EXPECT_EQ(shell("SELECT count(*) FROM entries WHERE root='" + many_root + "'"), c.entries);
    EXPECT_EQ(shell("SELECT scanned FROM roots WHERE uri='" + many_root + "'"), c.entries);
    EXPECT_EQ(shell("SELECT error FROM roots WHERE uri='" + many_root + "'").contains("One-million-entry limit"),
              c.limit_message);
    (*spawned)->shutdown_and_join();
    ASSERT_TRUE(index.clear_root(many_root));
  }
}

TEST_F(IndexWorkers, SecondCopyQueuesWhatTheOwnerCarriesOut) {
  auto owner = spawn();
  auto reader = spawn();
  ASSERT_TRUE(owner && reader);
  // The fallback is the opposite of the expected value, so a call that returned an error fails the
  // check too. The same pattern is used wherever value_or appears in an expectation.
  EXPECT_EQ(owner->acquire_ownership().value_or(false), true);
  EXPECT_EQ(reader->acquire_ownership().value_or(true), false);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*owner));
  std::ofstream(tree / "docs/report-late.txt") << "x";
  // An automatic request of a reader does nothing; one the user asked for is queued.
  EXPECT_EQ(reader->request_root_scan(root, true).value_or(true), false);
  // False here means only that this copy started no scan. The request is in the queue all the
  // same, as the next query shows: refresh from this call, changed from the noted folder, and
  // nothing from the automatic request.
  EXPECT_EQ(reader->request_root_scan(root, false).value_or(true), false);
  ASSERT_TRUE(reader->note_folder_changed(root, root + "/docs", std::chrono::steady_clock::now()));
  EXPECT_EQ(shell("SELECT group_concat(kind) FROM (SELECT kind FROM index_requests ORDER BY created)"), "refresh,changed");
  ASSERT_TRUE(reader->run({}));  // a reader's pass takes nothing
  EXPECT_EQ(shell("SELECT count(*) FROM index_requests"), "2");
  ASSERT_TRUE(eventually([&] {
    EXPECT_TRUE(owner->run({}));
    const auto names = found("report");
    return std::ranges::find(names, "report-late.txt") != names.end();
  }));
  // When the owner goes, the reader takes over at its next pass.
  owner.reset();
  ASSERT_TRUE(reader->run({}));
  // Asking again when the lock is already held also answers true, so this confirms what the pass
  // before it took.
  EXPECT_EQ(reader->acquire_ownership().value_or(false), true);
}

// Another copy queued these and cannot ask again: one that fails must not lose the others.
TEST_F(IndexWorkers, EveryQueuedRequestIsCarriedOut) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(index.queue_index_request(IndexRequest{IndexRequest::Refresh{root}}));
  // Queued after the refresh, so it is carried out only if the pass goes on past the failed
  // request.
  ASSERT_TRUE(index.queue_index_request(IndexRequest{IndexRequest::PauseServer{"nas.example"}}));
  // A root row the listing cannot read makes the refresh fail.
  shell("UPDATE roots SET scanned='many'");
  EXPECT_FALSE(worker->run({}));
  EXPECT_TRUE(worker->host_is_paused("sftp://nas.example/share"));
  // The failed refresh is taken off the queue as well; otherwise it would fail again at every
  // later pass.
  EXPECT_EQ(shell("SELECT count(*) FROM index_requests"), "0");
}

TEST_F(IndexWorkers, DroppingTheWorkerCancelsItsScanAndLetsTheLockGo) {
  // Declared before the worker because the lister holds it by reference: locals are destroyed in
  // reverse order, so the worker and its thread are gone before the flag is.
  std::atomic<bool> listing{false};
  auto worker = spawn([&](std::string_view, bool, GCancellable* cancellable, const FolderBatchHandler&) -> IndexResult<void> {
    listing = true;
    while (g_cancellable_is_cancelled(cancellable) == FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
  });
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(worker->run({}));
  // Waits until the lister is really blocked, so that the drop below meets a running scan and not
  // one still to start.
  ASSERT_TRUE(eventually([&] { return listing.load(); }));
  EXPECT_EQ(status(), "Indexing");
  worker.reset();  // joins the index thread
  EXPECT_EQ(shell("SELECT status, error FROM roots"), "Incomplete / offline|Operation cancelled.");
  auto lock = open_index_owner_lock(folder);
  ASSERT_TRUE(lock);
  // Taking the lock through a handle of its own proves that the worker no longer holds it; the
  // index would otherwise stay without an owner.
  EXPECT_TRUE(try_take_index_owner_lock(*lock));
}

TEST_F(IndexWorkers, AJobThatThrowsIsLoggedAndTheNextOneRuns) {
  std::atomic<int> calls{0};
  auto worker = spawn([&](std::string_view folder, bool skip, GCancellable* cancellable,
                          const FolderBatchHandler& handler) -> IndexResult<void> {
    // Only the first listing throws. The counter goes up before the throw, which lets the test
    // know that the job was reached.
    if (calls++ == 0) throw std::runtime_error("odd folder");
    return list_index_folder(folder, skip, cancellable, handler);
  });
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(worker->run({}));
  // Both conditions are needed: the count shows that the job ran, and the empty set that it was
  // cleaned up after the throw. A root left in running_scans would look busy for good.
  ASSERT_TRUE(eventually([&] { return calls.load() > 0 && worker->state()->running_scans.empty(); }));
  // True means that a new scan was started, so the index thread outlived the exception.
  EXPECT_EQ(worker->request_root_scan(root, false).value_or(false), true);
  ASSERT_TRUE(scanned(*worker));
}

TEST_F(IndexWorkers, PausedIndexingScansNothingAutomatically) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(worker->run({.paused = true}));
  EXPECT_TRUE(worker->state()->running_scans.empty());
  EXPECT_EQ(shell("SELECT update_mode FROM roots"), "Paused");
  ASSERT_TRUE(scanned(*worker));  // on again: every root is scanned
  ASSERT_TRUE(worker->state()->watcher);
  // The scan's end is seen before its pass has registered every watch.
  EXPECT_TRUE(eventually([&] { return worker->state()->watcher->watch_count(root) == 4u; }))
      << worker->state()->watcher->watch_count(root);
  // Paused again: the watches go and the root says so.
  ASSERT_TRUE(worker->run({.paused = true}));
  // Checked without polling, as the watches must be gone by the time the paused pass returns.
  EXPECT_EQ(worker->state()->watcher->watch_count(root), 0u);
  EXPECT_EQ(shell("SELECT update_mode, watch_count FROM roots"), "Paused|0");
}

TEST_F(IndexWorkers, TheIndexFollowsFilesMadeRenamedAndDeletedUnderItsWatches) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*worker));
  // Sorts the names before comparing, so only the set of names counts and not the order in which
  // the search ranks them.
  const auto follows = [&](const std::vector<std::string>& expected) {
    return eventually([&] {
      EXPECT_TRUE(worker->run({}));
      auto names = found("report");
      std::ranges::sort(names);
      return names == expected;
    });
  };
  // The steps build on each other, and each list is what a search for report finds after all steps
  // so far. The rename moves a file between two watched folders, so the old name must go and the
  // new one come from a single change.
  const struct {
    std::function<void()> change;
    std::vector<std::string> expected;
  } steps[] = {
      {[&] { std::ofstream(tree / "docs/report-new.txt") << "x"; },
       {"report-new.txt", "report-old.txt", "report.txt"}},
      {[&] { std::filesystem::rename(tree / "docs/report-new.txt", tree / "app/report-moved.txt"); },
       {"report-moved.txt", "report-old.txt", "report.txt"}},
      {[&] { std::filesystem::remove(tree / "docs/report.txt"); }, {"report-moved.txt", "report-old.txt"}},
      // A new folder is listed and watched in turn, so a file made in it later is found too.
      {[&] { std::filesystem::create_directories(tree / "docs/later"); }, {"report-moved.txt", "report-old.txt"}},
      {[&] { std::ofstream(tree / "docs/later/report-late.txt") << "x"; },
       {"report-late.txt", "report-moved.txt", "report-old.txt"}},
      {[&] { std::filesystem::remove_all(tree / "docs/deep"); }, {"report-late.txt", "report-moved.txt"}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    steps[i].change();
    // Making an empty folder changes no name, so comparing names would succeed at once and prove
    // nothing. The step waits for the fifth watch instead, since the next step makes a file in
    // that folder and relies on it.
    if (i == 3) {
      ASSERT_TRUE(eventually([&] {
        EXPECT_TRUE(worker->run({}));
        return worker->state()->watcher->watch_count(root) == 5;
      }));
      continue;
    }
    EXPECT_TRUE(follows(steps[i].expected)) << "step " << i;
  }
  // The deleted folder's watch goes when its removal event is handled, which may come after the
  // names are gone.
  EXPECT_TRUE(eventually([&] {
    EXPECT_TRUE(worker->run({}));
    return worker->state()->watcher->watch_count(root) == 4u;
  })) << "the deleted folder's watch went with it";
}

TEST_F(IndexWorkers, FoldersPastTheWatchLimitFallBackToTimedChecks) {
  // The tree has four folders to watch, so a limit of two leaves two of them without a watch.
  auto spawned = IndexWorker::spawn(index, list_index_folder, IndexChangeNotifier(), IndexLimits{.max_watched_folders = 2});
  ASSERT_TRUE(spawned) << spawned.error().message();
  auto worker = std::move(*spawned);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*worker));
  EXPECT_EQ(shell("SELECT update_mode, watch_count, watch_error FROM roots"),
            "Live + timed fallback|2|Live watch limit reached (8192 directories). Unwatched directories use timed "
            "checks.");
  // report-old.txt lies two levels down, so finding it shows that the limit cuts watches and not
  // the scan.
  EXPECT_EQ(found("report"), (std::vector<std::string>{"report-old.txt", "report.txt"})) << "every folder is indexed";
}

// A failed check leaves the root on timed checks, still counting the folders it watches.
TEST_F(IndexWorkers, AFailedCheckFallsBackToOfflineChecksKeepingItsWatchCount) {
  // With zero folders allowed, a check of even one folder is over the limit. The full scan does
  // not count against it, so the root still becomes Ready first.
  auto spawned = IndexWorker::spawn(index, list_index_folder, IndexChangeNotifier(), IndexLimits{.max_check_folders = 0});
  ASSERT_TRUE(spawned) << spawned.error().message();
  auto worker = std::move(*spawned);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*worker));
  ASSERT_TRUE(worker->note_folder_changed(root, root + "/docs", std::chrono::steady_clock::now()));
  const std::string offline =
      "Offline / incomplete checks|4|Many new directories appeared; use Refresh for a complete scan.";
  // Polls for all three columns at once: the mode and the message change while the watch count has
  // to stay at 4.
  EXPECT_TRUE(eventually([&] {
    EXPECT_TRUE(worker->run({}));
    return shell("SELECT update_mode, watch_count, watch_error FROM roots") == offline;
  })) << shell("SELECT update_mode, watch_count, watch_error FROM roots");
}

// A check whose listing was called off by the lister itself (not by the worker) leaves the
// root's update mode as it was.
TEST_F(IndexWorkers, ACheckWhoseListingWasCalledOffKeepsTheUpdateMode) {
  // Switched on only after the first scan, so that the scan can list docs and the root reaches its
  // live mode.
  std::atomic<bool> call_off = false;
  std::atomic<int> called_off = 0;
  const std::string docs = root + "/docs";
  FolderLister lister = [&](std::string_view folder, bool skip_hidden, GCancellable* cancellable,
                            const FolderBatchHandler& handler) -> IndexResult<void> {
    if (call_off && folder == docs) {
      ++called_off;
      // Reports a cancelled listing although the worker's own cancellable was never triggered,
      // which is what sets this case apart from a worker that is stopping.
      return std::unexpected(IndexError::listing(ActionError::cancelled()));
    }
    return list_index_folder(folder, skip_hidden, cancellable, handler);
  };
  auto spawned = IndexWorker::spawn(index, lister, IndexChangeNotifier(), IndexLimits{});
  ASSERT_TRUE(spawned) << spawned.error().message();
  auto worker = std::move(*spawned);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*worker));
  const std::string live = shell("SELECT update_mode FROM roots");
  ASSERT_EQ(live, "Live local events");
  call_off = true;
  ASSERT_TRUE(worker->note_folder_changed(root, docs, std::chrono::steady_clock::now()));
  // The check has run once its listing was called off and nothing is pending or running any more.
  ASSERT_TRUE(eventually([&] {
    EXPECT_TRUE(worker->run({}));
    std::lock_guard lock(worker->state()->mutex);
    // Counting the call is not enough, as the check may still write its result after the listing
    // returns. The mode is read only when the check has left both the waiting and the running set.
    return called_off > 0 && worker->state()->changed_folders.empty() && worker->state()->running_checks.empty();
  })) << "the changed folder's listing was called " << called_off << " times";
  EXPECT_EQ(shell("SELECT update_mode, watch_error FROM roots"), live + "|");
}

TEST_F(IndexWorkers, AnOverflowRescansEveryEnabledRoot) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*worker));
  // A change the watcher never saw, then the kernel's word that events were lost.
  worker->state()->watcher->remove_watches(root);
  std::ofstream(tree / "docs/report-unseen.txt") << "x";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker->run({}));
  // Three passes without the name show that ordinary passes do not find it, so the later find must
  // come from the overflow.
  EXPECT_EQ(found("report-unseen"), std::vector<std::string>{});
  // Posts the event straight to the watcher, as filling the kernel's queue for real would be slow
  // and uncertain. The event names no folder, so the worker cannot tell what it missed and has to
  // scan again in full.
  worker->state()->watcher->post(WatchEvent{WatchEvent::Overflow{}});
  ASSERT_TRUE(eventually([&] {
    EXPECT_TRUE(worker->run({}));
    return found("report-unseen") == std::vector<std::string>{"report-unseen.txt"};
  }));
  // The new entry can be seen while the rescan still walks the tree and registers its watches.
  EXPECT_TRUE(eventually([&] { return worker->state()->watcher->watch_count(root) == 4u; }))
      << "the rescan watches the tree again: " << worker->state()->watcher->watch_count(root);
}

}  // namespace
}  // namespace tw

#include "tw-core/search/service.hpp"

namespace tw {
namespace {

using IndexService = IndexWorkers;

TEST_F(IndexService, TickThreadPublishesTheWorkerSeedsPinsOnceAndEndsWithItsChannel) {
  // The second pin has an escaped zero byte, which no path can hold. It must be passed over
  // without stopping the seeding of the others.
  const std::vector<PinRecord> pins = {{root + "/docs", "Docs"}, {"file:///a/%00", "bad"}};
  const std::vector<PinRecord> standard = {{root + "/app", ""}};
  // The second start gets the same pins with the migrations already recorded, so the table must
  // still hold two roots afterwards.
  for (int start = 0; start < 2; ++start) {
    auto [sender, receiver] = tick_settings_channel();
    auto slot = std::make_shared<IndexWorkerSlot>();
    std::thread tick(run_index_tick_thread, IndexTickStart{{}, pins, standard, {}, folder}, slot, std::move(receiver));
    // Blocks until the tick thread has put either the worker or the reason for its failure into
    // the slot.
    auto published = slot->wait();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<IndexWorker>>(published));
    ASSERT_TRUE(eventually([&] {
      return shell("SELECT group_concat(status) FROM roots") == "Ready,Ready" || start == 1;
    }));
    sender.send({.paused = true});
    { TickSettingsSender gone = std::move(sender); }
    tick.join();
  }
  // A pin without a label gets its full path as the label, so the app root shows the path and the
  // docs root shows Docs. Ordered by address, app comes before docs.
  EXPECT_EQ(shell("SELECT group_concat(label || ':' || pin_added, ',') FROM (SELECT * FROM roots ORDER BY uri)"),
            (tree / "app").string() + ":1,Docs:1");
  EXPECT_EQ(found("report"), (std::vector<std::string>{"report-old.txt", "report.txt"}));
  EXPECT_EQ(shell("SELECT count(*) FROM index_migrations WHERE name LIKE 'index-%'"), "2");
}

TEST_F(IndexService, AnIndexThatCannotOpenLeavesItsReasonInTheSlot) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder.parent_path());
  // A plain file now stands where the index folder should be, so no database can be made inside
  // it.
  std::ofstream(folder) << "not a folder";
  auto [sender, receiver] = tick_settings_channel();
  auto slot = std::make_shared<IndexWorkerSlot>();
  // Called on the test's own thread while the sender is still alive, so it returns only because
  // the opening failed.
  run_index_tick_thread(IndexTickStart{{}, {}, {}, {}, folder}, slot, std::move(receiver));
  const auto published = slot->peek();
  ASSERT_TRUE(published);
  ASSERT_TRUE(std::holds_alternative<std::string>(*published));
  EXPECT_NE(std::get<std::string>(*published).find("orvalend"), std::string::npos);
}

}  // namespace
}  // namespace tw

#include <csignal>
#include <sys/wait.h>

namespace tw {
namespace {

// The other copy of the program: opens the index given in the environment, takes the owner
// lock and scans the root until killed. Runs only when the test below starts it.
TEST(IndexCopy, ScanUntilKilled) {
  // Both variables come from the parent test. In an ordinary run of the whole program they are
  // unset and the test skips itself, as it would otherwise never end.
  const char* folder = g_getenv("TW_INDEX_COPY_FOLDER");
  const char* root = g_getenv("TW_INDEX_COPY_ROOT");
  if (folder == nullptr || root == nullptr) GTEST_SKIP() << "started by KilledOwnerMidScan only";
  auto index = SearchIndex::open(folder);
  ASSERT_TRUE(index);
  auto worker = IndexWorker::spawn(
      *index,
      [&](std::string_view dir, bool skip, GCancellable* cancellable, const FolderBatchHandler& handler) -> IndexResult<void> {
        // The real handler is passed on, so the batch of the root folder is committed before the
        // marker file is made. The parent relies on that order when it expects entries after the
        // kill.
        auto listed = list_index_folder(dir, skip, cancellable, handler);
        // The first folder is written; then the scan hangs where a kill finds it.
        std::ofstream(std::string(folder) + "/scanning") << "";
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        return listed;
      },
      IndexChangeNotifier(), IndexLimits{});
  ASSERT_TRUE(worker);
  ASSERT_TRUE((*worker)->run({}));
  // Keeps the process, and with it the owner lock, alive while the index thread hangs in the
  // lister.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(IndexWorkers, KilledOwnerMidScanLeavesAnInterruptedRootTheNextOwnerFinishes) {
  // Set before the copy starts, so that the copy's first pass finds a root to scan.
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  // On Linux this link leads to the running test program, so the copy is the same binary, narrowed
  // to one test by the filter.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "TW_INDEX_COPY_FOLDER", folder.c_str(), TRUE);
  env = g_environ_setenv(env, "TW_INDEX_COPY_ROOT", root.c_str(), TRUE);
  const char* argv[] = {self.c_str(), "--gtest_filter=IndexCopy.ScanUntilKilled", nullptr};
  GPid pid = 0;
  // Without the do-not-reap flag GLib would collect the child itself, and waitpid below could not
  // learn how it ended.
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                            &pid, nullptr));
  g_strfreev(env);
  // The marker appears only after the first batch is written, so the kill always lands in mid-scan
  // with some entries stored.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder / "scanning"); }));
  // While the copy owns the index, this process only reads.
  auto reader = spawn();
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->acquire_ownership().value_or(true), false);
  EXPECT_EQ(status(), "Indexing");
  // SIGKILL cannot be caught, so the copy has no chance to mark the root or release anything. What
  // is found afterwards is what a crash would leave.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  // The child has been waited for by now, so it is surely dead and its files are closed before the
  // reader asks for the lock.
  g_spawn_close_pid(pid);
  EXPECT_TRUE(WIFSIGNALED(wait_status));
  // The kernel let the lock go with the process; the committed batch survived in the log.
  EXPECT_EQ(reader->acquire_ownership().value_or(false), true);
  // The row said Indexing while the copy lived. Taking ownership is the only step since then that
  // writes to it, so the new owner is what turns a leftover Indexing into Interrupted.
  EXPECT_EQ(shell("SELECT status, error FROM roots"), "Interrupted|Refresh to finish the interrupted scan.");
  EXPECT_NE(shell("SELECT count(*) FROM entries"), "0");
  // The reader uses the ordinary lister, so this scan can finish what the copy could not.
  EXPECT_EQ(reader->request_root_scan(root, false).value_or(false), true);
  ASSERT_TRUE(eventually([&] { return status() == "Ready"; }));
  EXPECT_EQ(found("report"), (std::vector<std::string>{"report-old.txt", "report.txt"}));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A folder check still queued when the worker stops ends at once and lets the lock go.
TEST_F(IndexWorkers, CheckQueuedBehindAStoppedScanEndsCleanly) {
  // A root inside the other root, so a check of it can be asked for while the outer one is being
  // scanned.
  const std::string other = root + "/app";
  std::atomic<bool> hold{false};
  std::atomic<bool> holding{false};
  auto worker = spawn([&](std::string_view folder, bool skip, GCancellable* cancellable,
                          const FolderBatchHandler& handler) -> IndexResult<void> {
    // Only the listing of the outer root blocks, and only once hold is set, so the first scans of
    // both roots run through.
    if (hold && folder == root) {
      holding = true;
      while (g_cancellable_is_cancelled(cancellable) == FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
    }
    return list_index_folder(folder, skip, cancellable, handler);
  });
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(index.set_root(other, RootCaching::Enabled, "App", HiddenItems::Skip));
  ASSERT_TRUE(eventually([&] {
    EXPECT_TRUE(worker->run({}));
    // Waiting for running_scans to empty as well makes sure that the request below starts a new
    // scan and does not meet the tail of the old one.
    return shell("SELECT group_concat(status) FROM roots") == "Ready,Ready" && worker->state()->running_scans.empty();
  }));
  hold = true;
  ASSERT_EQ(worker->request_root_scan(root, false).value_or(false), true);
  ASSERT_TRUE(eventually([&] { return holding.load(); }));
  // The result is wrapped twice: the call can fail, and the root may be absent or not enabled.
  // Both are tested before the double dereference further down.
  auto app = index.enabled_root(other);
  ASSERT_TRUE(app && *app);
  // The index thread is held by the blocked scan, so this check can only wait in the queue.
  ASSERT_TRUE(worker->request_subtree_check(**app, other));
  worker.reset();  // the scan is cancelled, then the queued check meets the stopped worker
  auto lock = open_index_owner_lock(folder);
  ASSERT_TRUE(lock);
  EXPECT_TRUE(try_take_index_owner_lock(*lock));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using IndexOperations = IndexWorkers;

// Blocks in the listing until cancelled, so a scan stays running while a test acts on it.
struct StuckLister {
  // Held by a shared pointer so that every copy of the lister counts into the same number and a
  // copy may outlive this struct. It goes up once for each listing that starts, so a test waits
  // for it to rise before acting on a running scan.
  std::shared_ptr<std::atomic<int>> listing = std::make_shared<std::atomic<int>>(0);
  FolderLister lister() const {
    return [listing = listing](std::string_view, bool, GCancellable* cancellable, const FolderBatchHandler&) -> IndexResult<void> {
      ++*listing;
      while (g_cancellable_is_cancelled(cancellable) == FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
    };
  }
};

TEST_F(IndexOperations, CachingAFolderScansItAndTurningItOffStopsTheScanBeforeDeletingItsNames) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  // The slash at the end is dropped, as status() finds the row under root without it. The second
  // argument turns caching off when true, and the fourth leaves hidden items out, which gives the
  // 0 in include_hidden below.
  ASSERT_TRUE(worker->set_root_caching(root + "/", false, "Tree", true));
  ASSERT_TRUE(eventually([&] { return status() == "Ready"; }));  // scanned without waiting for a pass
  EXPECT_EQ(found("report"), (std::vector<std::string>{"report-old.txt", "report.txt"}));
  EXPECT_EQ(shell("SELECT include_hidden FROM roots"), "0");

  // The first worker goes before the second is spawned, so that the second can own the index and
  // run the scan itself.
  worker.reset();
  StuckLister stuck;
  worker = spawn(stuck.lister());
  ASSERT_TRUE(worker->refresh_root(root));
  ASSERT_TRUE(eventually([&] { return stuck.listing->load() > 0; }));
  ASSERT_TRUE(worker->set_root_caching(root, true, "Tree", true));
  EXPECT_TRUE(found("report").empty());
  // The cancelled scan ends without writing its names back.
  ASSERT_TRUE(eventually([&] { return worker->state()->running_scans.empty(); }));
  // Looked at only after the cancelled scan has left, since a late write from it could otherwise
  // bring back the status or the names unseen.
  EXPECT_EQ(shell("SELECT status, enabled FROM roots"), "Disabled|0");
  EXPECT_EQ(shell("SELECT count(*) FROM entries"), "0");
}

TEST_F(IndexOperations, DevicesAndBareServersAreRefusedAsCachedFolders) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  // One location on a connected device, one server without a share, and one address with an
  // escaped zero byte. Each has its own kind of error, so a caller can tell the user why the
  // folder was refused.
  const struct {
    const char* uri;
    IndexError::Kind kind;
  } cases[] = {
      {"mtp://phone/Internal", IndexError::Kind::ConnectedDevice},
      {"smb://nas.example/", IndexError::Kind::ServerShareList},
      {"file:///a/%00", IndexError::Kind::Invalid},
  };
  for (const auto& c : cases) {
    auto set = worker->set_root_caching(c.uri, false, "", true);
    ASSERT_FALSE(set) << c.uri;
    EXPECT_EQ(set.error().kind, c.kind) << c.uri;
  }
  // The refusal comes before anything is written, so no half-made root stays behind.
  EXPECT_EQ(shell("SELECT count(*) FROM roots"), "0");
}

TEST_F(IndexOperations, ACopyThatDoesNotOwnTheIndexQueuesCancelPauseAndResume) {
  auto owner = spawn();
  auto reader = spawn();
  ASSERT_TRUE(owner && reader);
  ASSERT_TRUE(owner->acquire_ownership().value_or(false));
  ASSERT_TRUE(reader->cancel_root(root + "/"));
  // Host names are compared without regard to case: the queue below holds nas.example in small
  // letters, and the address asked about later is written that way too.
  ASSERT_TRUE(reader->pause_server("NAS.example"));
  ASSERT_TRUE(reader->resume_server("Other.example"));
  // The copy that asked treats the server as paused at once, without waiting for the owner to take
  // the request from the queue.
  EXPECT_TRUE(reader->host_is_paused("sftp://nas.example/share"));
  EXPECT_EQ(shell("SELECT group_concat(kind || ':' || uri) FROM (SELECT * FROM index_requests ORDER BY created)"),
            "cancel:" + root + ",pause-server:nas.example,resume-server:other.example");
  ASSERT_TRUE(owner->run({}));
  EXPECT_TRUE(owner->host_is_paused("sftp://nas.example/share"));
  EXPECT_EQ(shell("SELECT count(*) FROM index_requests"), "0");
}

TEST_F(IndexOperations, PausingAServerCancelsItsScansAndChecksAndResumingRescansOnlyUntouchedRoots) {
  // The stuck lister never touches the network, so the sftp roots need no server.
  StuckLister stuck;
  auto worker = spawn(stuck.lister());
  ASSERT_TRUE(worker && worker->acquire_ownership().value_or(false));
  const std::string share = "sftp://nas.example/share", done = "sftp://nas.example/done";
  for (const std::string& uri : {share, done})
    ASSERT_TRUE(index.set_root(uri, RootCaching::Enabled, "", HiddenItems::Skip));
  // Makes this root look scanned already, with five entries, so resuming has no reason to scan it
  // again; share has never been scanned to the end.
  shell("UPDATE roots SET status='Ready', scanned=5 WHERE uri='" + done + "'");
  ASSERT_TRUE(worker->refresh_root(share));
  IndexRoot done_root;
  done_root.uri = done;
  ASSERT_TRUE(worker->request_subtree_check(done_root, done + "/sub"));
  ASSERT_TRUE(eventually([&] { return stuck.listing->load() > 0; }));
  ASSERT_TRUE(worker->pause_server("NAS.Example"));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(worker->state()->mutex);
    return worker->state()->running_scans.empty() && worker->state()->running_checks.empty();
  }));
  EXPECT_EQ(worker->request_root_scan(share, true).value_or(true), false);  // automatic scans wait

  // Keeps the count from before the resume, so that the wait below needs a listing that starts
  // afterwards.
  const int listed = stuck.listing->load();
  ASSERT_TRUE(worker->resume_server("nas.example"));
  ASSERT_TRUE(eventually([&] { return stuck.listing->load() > listed; }));
  // Declared after the worker and therefore released before it is destroyed, so the worker can
  // take the mutex while it shuts down. The new scan is still stuck in its lister, which keeps
  // share in running_scans for the check.
  std::lock_guard lock(worker->state()->mutex);
  EXPECT_TRUE(worker->state()->running_scans.contains(share));
  EXPECT_FALSE(worker->state()->running_scans.contains(done));
}

TEST_F(IndexOperations, ForgettingAServerClearsOnlyItsRoots) {
  auto worker = spawn();
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(scanned(*worker));
  // Added after the last pass and never scanned, so nothing tries to reach the server; the update
  // below gives it the look of an indexed root.
  ASSERT_TRUE(index.set_root("sftp://nas.example/share", RootCaching::Enabled, "", HiddenItems::Skip));
  shell("UPDATE roots SET status='Ready', scanned=3 WHERE uri LIKE 'sftp:%'");
  ASSERT_TRUE(worker->forget_server("NAS.example"));
  EXPECT_EQ(shell("SELECT status, scanned FROM roots WHERE uri LIKE 'sftp:%'"), "Not indexed|0");
  // The local root keeps its state and its names, so the clearing went by host and did not empty
  // the whole index.
  EXPECT_EQ(status(), "Ready");
  EXPECT_FALSE(found("report").empty());
}

TEST_F(IndexOperations, ChangedLocationsReachOnlyTheRootsThatHoldThem) {
  auto worker = spawn();
  // Ownership is taken directly and not through a pass, so no scan starts; a copy without it would
  // queue the change and leave changed_folders empty.
  ASSERT_TRUE(worker && worker->acquire_ownership().value_or(false));
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(worker->note_changed_location("file:///elsewhere/x"));
  ASSERT_TRUE(worker->note_changed_location(root + "/docs"));
  std::lock_guard lock(worker->state()->mutex);
  EXPECT_EQ(worker->state()->changed_folders.size(), 1u);
  // The key is the pair of root and changed folder. The caller gave only the location, and the
  // worker found the root that holds it.
  EXPECT_TRUE(worker->state()->changed_folders.contains({root, root + "/docs"}));
}

TEST_F(IndexOperations, PinChangesAddRootsAndRemoveOnlyThoseAPinAdded) {
  auto worker = spawn();
  ASSERT_TRUE(worker && worker->acquire_ownership().value_or(false));
  ASSERT_TRUE(index.set_root(root + "/app", RootCaching::Enabled, "Mine", HiddenItems::Skip));
  // The first list holds pins that were added, the second those that were removed. The pin on a
  // device cannot be cached and is passed over without making the call fail.
  ASSERT_TRUE(apply_pin_changes(*worker, {{root + "/docs", "Docs"}, {"mtp://phone/x", "Phone"}}, {}));
  EXPECT_EQ(shell("SELECT group_concat(label || ':' || pin_added) FROM (SELECT * FROM roots ORDER BY uri)"),
            "Mine:0,Docs:1");
  // Both folders are named as removed pins, but only docs has pin_added 1. The root set by hand
  // has 0 and stays, even though a pin pointed to it.
  ASSERT_TRUE(apply_pin_changes(*worker, {}, {root + "/docs", root + "/app"}));
  EXPECT_EQ(shell("SELECT group_concat(label) FROM roots"), "Mine");
  // With pin indexing off, a new pin adds nothing, and a removed one still goes.
  ASSERT_TRUE(index.set_pin_indexing(true));
  ASSERT_TRUE(apply_pin_changes(*worker, {{root + "/docs", "Docs"}}, {}));
  EXPECT_EQ(shell("SELECT count(*) FROM roots"), "1");
}

TEST_F(IndexOperations, SwitchingPinIndexingRemovesOnlyPinRootsAndOnAddsTodaysPinsForGood) {
  auto worker = spawn();
  ASSERT_TRUE(worker && worker->acquire_ownership().value_or(false));
  ASSERT_TRUE(index.set_root(root + "/app", RootCaching::Enabled, "Mine", HiddenItems::Skip));
  ASSERT_TRUE(worker->add_pin_roots({{root + "/docs", "Docs"}, {root + "/media", "Media"}}));
  // The pin list is empty because switching off needs none: the roots to remove are found by their
  // pin_added mark.
  ASSERT_TRUE(worker->set_pin_indexing({}, true));
  EXPECT_EQ(shell("SELECT group_concat(label) FROM roots"), "Mine");
  EXPECT_EQ(shell("SELECT value FROM index_options WHERE name='pin-indexing'"), "off");
  EXPECT_EQ(shell("SELECT count(*) FROM index_migrations WHERE name LIKE 'index-%'"), "0") << "switching off marks nothing";
  // On again: the pins of this moment, and the seeding of a later start adds nothing more.
  ASSERT_TRUE(worker->set_pin_indexing({{root + "/docs", "Docs"}, {"mtp://phone/x", "Phone"}}, false));
  EXPECT_EQ(shell("SELECT group_concat(label || ':' || pin_added) FROM (SELECT * FROM roots ORDER BY uri)"),
            "Mine:0,Docs:1");
  EXPECT_EQ(shell("SELECT value FROM index_options WHERE name='pin-indexing'"), "automatic");
  EXPECT_EQ(shell("SELECT group_concat(name) FROM (SELECT name FROM index_migrations WHERE name LIKE 'index-%' ORDER BY name)"),
            "index-existing-pins,index-standard-quick-access");
  // Media was not among the pins at the moment of switching on. Both migrations were marked done
  // then, so offering it now in both lists changes nothing and two roots remain.
  ASSERT_TRUE(seed_index_roots_from_pins(*worker, {{root + "/media", "Media"}}, {{root + "/media", "Media"}}));
  EXPECT_EQ(shell("SELECT count(*) FROM roots"), "2");
}

TEST_F(IndexOperations, ShutdownAndJoinStopsTheScanAndLetsTheLockGoBeforeTheHandleGoes) {
  StuckLister stuck;
  auto worker = spawn(stuck.lister());
  ASSERT_TRUE(worker);
  ASSERT_TRUE(index.set_root(root, RootCaching::Enabled, "Tree", HiddenItems::Skip));
  ASSERT_TRUE(worker->run({}));
  // The scan must be blocked in its listing, so that the shutdown has something to cancel.
  ASSERT_TRUE(eventually([&] { return stuck.listing->load() > 0; }));
  worker->shutdown_and_join();
  EXPECT_EQ(shell("SELECT status FROM roots"), "Incomplete / offline");
  auto lock = open_index_owner_lock(folder);
  ASSERT_TRUE(lock);
  EXPECT_TRUE(try_take_index_owner_lock(*lock));
  // A worker that was shut down can still be called: it answers that no scan was started, and does
  // so without an error, as the true fallback would show one.
  EXPECT_EQ(worker->request_root_scan(root, false).value_or(true), false);
}

}  // namespace
}  // namespace tw
