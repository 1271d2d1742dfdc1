/*
 * Runs search index work on one background thread and decides which work to queue. IndexWorker
 * registers a job's cancel token in the shared IndexWorkerState, then sends the job through a
 * JobChannel to run_index_jobs. State shared between the threads is guarded by the state's mutex,
 * which methods release before they call others that take it. run is the repeated pass: it gains
 * ownership, carries out queued requests, applies watch events, and starts scans and checks. A
 * copy that is not the owner leaves requests in the index instead. Shutdown cancels first, then
 * closes the channel, then joins.
 */
#include "tw-core/search/worker.hpp"

#include <glib.h>
#include <pthread.h>

#include <algorithm>
#include <exception>

#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/search/policy.hpp"

namespace tw {

// Unbounded, first in first out; closed when the worker handle goes.
class JobChannel {
 public:
  // Gives false once the channel is closed, and the job is then destroyed along with the
  // parameter.
  bool send(ScanJob job) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken thread does not at once block on it.
    ready_.notify_one();
    return true;
  }
  // Blocks until there is a job or the channel is closed. An empty result means both closed and
  // drained, which is what ends the thread's loop.
  std::optional<ScanJob> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    ScanJob job = std::move(queue_.front());
    queue_.pop_front();
    return job;
  }
  // Jobs still queued run (their cancellables are cancelled by then); nothing new is taken.
  void close() {
    {
      // Set under the mutex so that a receiver cannot test the flag, miss the change and then
      // sleep through the wake-up.
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ScanJob> queue_;
  bool closed_ = false;
};

namespace {

// Limits how many changed folders one pass looks at; the others stay in changed_folders for later
// passes.
constexpr std::size_t kChangedFoldersPerPass = 64;
// Past this many noted folders, a root's separate entries are exchanged for one full rescan.
constexpr std::size_t kMaxChangedFolders = 8192;
// Timed folder checks that one step may ask for, shared by all the roots together.
constexpr std::uint64_t kCheckBudget = 4;
// Gap between two batches of the same round over a root; a finished round waits for the much
// longer settings interval instead.
constexpr std::chrono::seconds kCheckBatchPause{2};

// g_cancellable_new already returns a reference owned by the caller, so it is adopted without
// adding another.
Ref<GCancellable> new_token() { return Ref<GCancellable>::adopt(g_cancellable_new()); }

}  // namespace

void IndexChangeNotifier::notify() const {
  // The exchange lets just the first caller post. Further calls before the delivery see true and
  // return, so a burst of changes ends in one callback.
  if (!pending_ || pending_->exchange(true)) return;
  post_to_context(
      nullptr,
      [pending = pending_, deliver = deliver_] {
        // Cleared before the callback runs, so that a change made during it posts a new delivery
        // and is not lost.
        pending->store(false);
        if (*deliver) (*deliver)();
      },
      G_PRIORITY_DEFAULT_IDLE);
}

// The caller holds the mutex, since paused_hosts is read here without locking. A location with no
// host counts as not paused.
bool IndexWorkerState::host_paused_locked(std::string_view uri) const {
  const auto host = location_host(uri);
  return host && paused_hosts.contains(*host);
}

// Called with the mutex held, at shutdown and again as jobs end. The owner lock is kept while a
// scan or check is still registered, so no other copy can become owner while this one may still
// write.
void IndexWorkerState::release_lock_when_idle() {
  if (!stopped || !running_scans.empty() || !running_checks.empty()) return;
  lock_file.reset();
  ownership = IndexOwnership::Released;
}

void cancel_jobs_for_root(IndexWorkerState& state, std::string_view uri) {
  // Only cancels. The entries stay in the maps, so a new scan of the root is refused until the old
  // one has been taken out. The caller holds the mutex.
  if (const auto scan = state.running_scans.find(std::string(uri)); scan != state.running_scans.end())
    g_cancellable_cancel(scan->second.get());
  for (auto& [key, token] : state.running_checks)
    if (key.first == uri) g_cancellable_cancel(token.get());
}

namespace {

// A job that ended by an exception leaves no entry behind that would refuse the next scan.
void forget_failed_job(IndexWorkerState& state, const ScanJob& job) {
  {
    // Takes the mutex itself, so it must be called without it. The notification comes after the
    // block, once the lock is free.
    std::lock_guard lock(state.mutex);
    if (const auto* scan = std::get_if<ScanJob::FullScan>(&job.value)) {
      const auto running = state.running_scans.find(scan->root.uri);
      // The token is compared as well as the address, so that an entry registered by another scan
      // of the same root is left alone.
      if (running != state.running_scans.end() && running->second.get() == scan->cancellable.get())
        state.running_scans.erase(running);
    } else if (const auto* check = std::get_if<ScanJob::SubtreeCheck>(&job.value)) {
      state.running_checks.erase(std::make_pair(check->root.uri, check->folder));
    }
    // The failed job may have been the last one that a shutdown was waiting for.
    state.release_lock_when_idle();
  }
  state.notifier.notify();
}

}  // namespace

// Takes one job at a time until receive gives none. The thread holds the state and the channel by
// shared pointer, so both outlive the worker handle if need be.
void run_index_jobs(const std::shared_ptr<IndexWorkerState>& state, const std::shared_ptr<JobChannel>& jobs) {
  while (auto job = jobs->receive()) {
    // One odd folder must never end the program: a failure is logged and the next job runs.
    try {
      if (auto* scan = std::get_if<ScanJob::FullScan>(&job->value)) {
        scan_index_root(*state, scan->root, scan->cancellable.get());
      } else if (auto* check = std::get_if<ScanJob::SubtreeCheck>(&job->value)) {
        check_index_subtree(*state, check->root, check->folder, check->cancellable.get());
      } else if (auto* stop = std::get_if<ScanJob::StopWatcher>(&job->value)) {
        // The watcher is destroyed here, on the index thread, so the caller of shutdown does not
        // have to wait for its teardown.
        stop->watcher.reset();
      }
    } catch (const std::exception& e) {
      g_log("tidewell", G_LOG_LEVEL_WARNING, "A search index job failed: %s", e.what());
      forget_failed_job(*state, *job);
    } catch (...) {
      g_log("tidewell", G_LOG_LEVEL_WARNING, "A search index job failed");
      forget_failed_job(*state, *job);
    }
  }
}

IndexResult<std::shared_ptr<IndexWorker>> IndexWorker::spawn(SearchIndex index, FolderLister lister,
                                                             IndexChangeNotifier notifier, IndexLimits limits) {
  // Only opens the lock file; acquire_ownership tries to take it. A failure here comes before a
  // thread exists, so nothing has to be undone.
  auto lock = open_index_owner_lock(index.folder);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto state = std::make_shared<IndexWorkerState>();
  state->index = std::move(index);
  state->lister = std::move(lister);
  state->notifier = std::move(notifier);
  state->limits = limits;
  state->lock_file = std::move(*lock);
  std::shared_ptr<IndexWorker> worker(new IndexWorker());
  worker->state_ = state;
  worker->jobs_ = std::make_shared<JobChannel>();
  try {
    // The lambda captures the state and the channel but not the worker. Holding the worker would
    // keep its count above zero, and the destructor that ends the thread would not run.
    worker->thread_ = std::thread([state, jobs = worker->jobs_] {
      // Linux allows 15 characters for a thread name; this one has 14.
      pthread_setname_np(pthread_self(), "tidewell-index");
      run_index_jobs(state, jobs);
    });
  } catch (const std::system_error& e) {
    return std::unexpected(IndexError::start_failed(IoError::from_errno(e.code().value())));
  }
  // A false result is no error: another copy is the owner, and run tries again on later passes. On
  // a real error the worker is destroyed on return, which closes the channel and joins the thread.
  auto owner = worker->acquire_ownership();
  if (!owner) return std::unexpected(std::move(owner.error()));
  return worker;
}

IndexWorker::~IndexWorker() {
  // Must come before close, because it sends the job that disposes of the watcher and a closed
  // channel would refuse it. The join comes last, since the thread leaves its loop only after the
  // close.
  shutdown();
  if (jobs_) jobs_->close();
  // Never from the index thread itself: it holds the state, not the handle.
  if (thread_.joinable()) thread_.join();
}

// May be called more than once: a second call finds no watcher to send and a thread that is no
// longer joinable. On the index thread itself the join is skipped, as a thread cannot wait for its
// own end.
void IndexWorker::shutdown_and_join() {
  shutdown();
  if (jobs_) jobs_->close();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void IndexWorker::shutdown() {
  if (!state_) return;
  std::unique_ptr<LiveWatcher> watcher;
  {
    std::lock_guard lock(state_->mutex);
    // Set under the same lock as the cancelling. The request methods test it under that lock
    // before they register, so no job can slip in uncancelled.
    state_->stopped = true;
    for (auto& [uri, token] : state_->running_scans) g_cancellable_cancel(token.get());
    for (auto& [key, token] : state_->running_checks) g_cancellable_cancel(token.get());
    // With nothing registered the owner lock goes at once; otherwise it goes when the last job
    // ends.
    state_->release_lock_when_idle();
    // Moved out under the lock and sent after it, so the channel's mutex is not taken inside this
    // one.
    watcher = std::move(state_->watcher);
  }
  // A closed channel drops the job, and the watcher with it, here instead.
  if (watcher && jobs_) (void)jobs_->send(ScanJob{ScanJob::StopWatcher{std::move(watcher)}});
}

// Tells whether this copy is the owner, and tries to become it if that is still open. Once stopped
// or past NotOwner it only reports, so a released lock is not taken again.
IndexResult<bool> IndexWorker::acquire_ownership() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped || state_->ownership != IndexOwnership::NotOwner)
      return state_->ownership == IndexOwnership::Owner;
    // On failure the state stays NotOwner, which lets the next pass try again after the other copy
    // has gone.
    if (!try_take_index_owner_lock(state_->lock_file)) return false;
    state_->ownership = IndexOwnership::Owner;
    // A watcher that cannot start is dropped without a word: the roots are checked on a timer.
    auto watcher = LiveWatcher::start(state_->limits.max_watched_folders);
    state_->watcher = watcher ? std::move(*watcher) : nullptr;
  }
  // Reached only by the call that newly takes the lock; later calls return early above. The index
  // is written without holding the mutex.
  if (auto marked = state_->index.mark_interrupted_scans(); !marked) return std::unexpected(std::move(marked.error()));
  return true;
}

bool IndexWorker::send_job(ScanJob job) { return jobs_->send(std::move(job)); }

// Takes the mutex, so code that already holds it uses host_paused_locked instead.
bool IndexWorker::host_is_paused(std::string_view uri) {
  std::lock_guard lock(state_->mutex);
  return state_->host_paused_locked(uri);
}

bool IndexWorker::is_owner() {
  std::lock_guard lock(state_->mutex);
  return state_->ownership == IndexOwnership::Owner;
}

// True means that a scan was queued. False is no error: it covers a copy that is not the owner, a
// root that is not enabled, a scan already registered, a stopped worker and an automatic request
// for a paused host.
IndexResult<bool> IndexWorker::request_root_scan(std::string_view uri, bool automatic) {
  bool owner = false;
  {
    std::lock_guard lock(state_->mutex);
    owner = state_->ownership == IndexOwnership::Owner;
  }
  if (!owner) {
    // An automatic request is dropped, since the owner runs passes of its own. One from the user
    // is stored in the index for the owner to pick up.
    if (automatic) return false;
    auto queued = state_->index.queue_index_request(IndexRequest{IndexRequest::Refresh{std::string(uri)}});
    if (!queued) return std::unexpected(std::move(queued.error()));
    return false;
  }
  auto root = state_->index.enabled_root(uri);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!*root) return false;
  Ref<GCancellable> token = new_token();
  {
    std::lock_guard lock(state_->mutex);
    // Tested under the same lock as the insertion below, so two callers at once cannot both queue
    // a scan of one root.
    if (state_->stopped || state_->running_scans.contains(std::string(uri))) return false;
    if (state_->host_paused_locked(uri)) {
      if (automatic) return false;
      state_->paused_hosts.erase(*location_host(uri));  // a refresh the user asked for resumes the server
    }
    // Registered before the job is sent, so shutdown or cancel_jobs_for_root can reach it while it
    // still waits in the queue.
    state_->running_scans.insert_or_assign(std::string(uri), token);
    // Marks the root as seen, so that run does not take it for a fresh one on the next pass.
    state_->known_roots.insert(std::string(uri));
  }
  return send_job(ScanJob{ScanJob::FullScan{std::move(**root), std::move(token)}});
}

bool IndexWorker::request_subtree_check(const IndexRoot& root, std::string_view folder) {
  Ref<GCancellable> token = new_token();
  {
    std::lock_guard lock(state_->mutex);
    auto key = std::make_pair(root.uri, std::string(folder));
    // A registered full scan of the root also refuses the check. Checks of different folders under
    // one root may wait side by side, as the key holds both root and folder.
    if (state_->stopped || state_->running_checks.contains(key) || state_->running_scans.contains(root.uri)) return false;
    state_->running_checks.insert_or_assign(std::move(key), token);
  }
  return send_job(ScanJob{ScanJob::SubtreeCheck{root, std::string(folder), std::move(token)}});
}

IndexResult<void> IndexWorker::note_folder_changed(std::string_view root, std::string_view folder,
                                                   std::chrono::steady_clock::time_point at) {
  {
    std::lock_guard lock(state_->mutex);
    // While stopped or paused, or for a folder outside the root, the change is dropped and success
    // is returned.
    if (state_->stopped || state_->paused || !uri_is_within(folder, root)) return {};
    if (state_->ownership == IndexOwnership::Owner) {
      // The count covers all roots, but only the named root is switched to a rescan. As the test
      // comes before the insertion, the map can hold 8193 entries before it trips.
      if (state_->changed_folders.size() > kMaxChangedFolders) {
        state_->rescan_roots.insert(std::string(root));
        std::erase_if(state_->changed_folders, [&](const auto& entry) { return entry.first.first == root; });
      }
      // A repeated change replaces the time, and refresh_changed_folders compares it to see
      // whether the folder changed again.
      state_->changed_folders.insert_or_assign(std::make_pair(std::string(root), std::string(folder)), at);
      return {};
    }
  }
  // The time is not passed on; the owner stamps the change when carry_out notes it.
  return state_->index.queue_index_request(IndexRequest{IndexRequest::Changed{std::string(root), std::string(folder)}});
}

IndexResult<void> IndexWorker::carry_out(const IndexRequest& request) {
  return std::visit(
      [&](const auto& r) -> IndexResult<void> {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, IndexRequest::Refresh>) {
          // Passed as not automatic, so a refresh from another copy also resumes a paused server.
          // A scan that is not queued still counts as carried out.
          auto sent = request_root_scan(r.root, false);
          if (!sent) return std::unexpected(std::move(sent.error()));
          return {};
        } else if constexpr (std::is_same_v<T, IndexRequest::Cancel>) {
          return cancel_root(r.root);
        } else if constexpr (std::is_same_v<T, IndexRequest::Changed>) {
          return note_folder_changed(r.root, r.location, std::chrono::steady_clock::now());
        } else if constexpr (std::is_same_v<T, IndexRequest::PauseServer>) {
          return pause_server(r.server);
        } else {
          return resume_server(r.server);
        }
      },
      request.value);
}

IndexResult<void> IndexWorker::run(const IndexTickSettings& settings) {
  {
    std::lock_guard lock(state_->mutex);
    // The settings are stored before the ownership test, so a copy that becomes the owner later
    // already has them.
    state_->interval = settings.interval;
    state_->paused = settings.paused;
    if (state_->stopped) return {};
  }
  // Tried on every pass, which is how a waiting copy takes over when the owner has gone.
  auto owner = acquire_ownership();
  if (!owner) return std::unexpected(std::move(owner.error()));
  if (!*owner) return {};
  const SearchIndex& index = state_->index;
  auto requests = index.take_index_requests();
  if (!requests) return std::unexpected(std::move(requests.error()));
  // Every request is carried out: another copy queued it and cannot ask again, so one that
  // fails is logged and the rest still run.
  for (const IndexRequest& request : *requests)
    if (auto done = carry_out(request); !done)
      g_log("tidewell", G_LOG_LEVEL_WARNING, "Could not carry out a queued %s request: %s",
            std::string(request.kind_text()).c_str(), done.error().message().c_str());
  if (auto applied = apply_watch_events(); !applied) return applied;
  // This one list serves the rest of the pass. Roots in known_roots that are missing from it have
  // been removed by the user or by another copy.
  auto roots = index.roots();
  if (!roots) return std::unexpected(std::move(roots.error()));
  std::vector<std::string> fresh;
  bool paused = false;
  {
    std::lock_guard lock(state_->mutex);
    for (auto known = state_->known_roots.begin(); known != state_->known_roots.end();) {
      const bool listed = std::ranges::any_of(*roots, [&](const IndexRoot& r) { return r.uri == *known; });
      if (listed) {
        ++known;
        continue;
      }
      cancel_jobs_for_root(*state_, *known);
      state_->watch_warnings.erase(*known);
      if (state_->watcher) state_->watcher->remove_watches(*known);
      known = state_->known_roots.erase(known);
    }
    paused = state_->paused;
    if (!paused)
      for (const IndexRoot& root : *roots)
        if (!state_->known_roots.contains(root.uri) && !state_->host_paused_locked(root.uri)) fresh.push_back(root.uri);
  }
  // Sent after the lock is released, because request_root_scan takes the mutex itself.
  for (const std::string& uri : fresh)
    if (auto sent = request_root_scan(uri, true); !sent) return std::unexpected(std::move(sent.error()));
  bool paused_changed = false;
  {
    std::lock_guard lock(state_->mutex);
    // True only on the pass where the pause setting differs from the one last applied, so watches
    // are removed once and not on each paused pass.
    paused_changed = state_->paused != state_->applied_paused;
  }
  if (paused_changed) {
    if (paused) {
      std::lock_guard lock(state_->mutex);
      if (state_->watcher)
        for (const IndexRoot& root : *roots) state_->watcher->remove_watches(root.uri);
    }
    for (const IndexRoot& root : *roots) store_root_watch_state(*state_, root.uri, is_network_location_now(root.uri));
    std::lock_guard lock(state_->mutex);
    // Forgetting the known roots makes the next pass treat the listed ones as fresh and scan them,
    // which catches changes dropped during the pause.
    if (!paused) state_->known_roots.clear();
    state_->applied_paused = paused;
  }
  if (paused) return {};
  std::set<std::string> rescans;
  {
    std::lock_guard lock(state_->mutex);
    // Copied, because request_root_scan needs the mutex and the set may change meanwhile.
    rescans = state_->rescan_roots;
  }
  for (const std::string& uri : rescans) {
    auto sent = request_root_scan(uri, true);
    if (!sent) return std::unexpected(std::move(sent.error()));
    // The root stays marked until a scan is really queued. If one is already running, a later pass
    // asks again.
    if (*sent) {
      std::lock_guard lock(state_->mutex);
      state_->rescan_roots.erase(uri);
    }
  }
  refresh_changed_folders(*roots);
  return step(*roots, settings.interval);
}

IndexResult<void> IndexWorker::apply_watch_events() {
  std::vector<WatchEvent> events;
  {
    std::lock_guard lock(state_->mutex);
    // Drained under the lock but handled after it, since note_folder_changed locks the same mutex.
    if (state_->watcher) events = state_->watcher->drain();
  }
  for (const WatchEvent& event : events) {
    if (const auto* changed = std::get_if<WatchEvent::Changed>(&event.value)) {
      if (auto noted = note_folder_changed(changed->root, changed->folder, changed->at); !noted) return noted;
      continue;
    }
    // Changes were lost: every enabled root is scanned again.
    auto roots = state_->index.roots();
    if (!roots) return std::unexpected(std::move(roots.error()));
    {
      std::lock_guard lock(state_->mutex);
      for (const IndexRoot& root : *roots)
        if (root.caching == RootCaching::Enabled) state_->rescan_roots.insert(root.uri);
    }
    state_->notifier.notify();
  }
  return {};
}

void IndexWorker::refresh_changed_folders(const std::vector<IndexRoot>& roots) {
  std::vector<std::pair<std::pair<std::string, std::string>, std::chrono::steady_clock::time_point>> pending;
  {
    std::lock_guard lock(state_->mutex);
    pending.assign(state_->changed_folders.begin(), state_->changed_folders.end());
  }
  // Oldest changes first, so that under a steady flow the folders waiting longest are reached
  // before the cut to 64.
  std::ranges::stable_sort(pending, {}, [](const auto& entry) { return entry.second; });
  if (pending.size() > kChangedFoldersPerPass) pending.resize(kChangedFoldersPerPass);
  for (const auto& [key, at] : pending) {
    const auto root = std::ranges::find(roots, key.first, &IndexRoot::uri);
    // A folder skipped here, or refused just below, is not erased and so is tried again on a later
    // pass.
    if (root == roots.end() || host_is_paused(root->uri)) continue;
    if (!request_subtree_check(*root, key.second)) continue;
    std::lock_guard lock(state_->mutex);
    // A change seen meanwhile stays pending.
    if (const auto now = state_->changed_folders.find(key); now != state_->changed_folders.end() && now->second == at)
      state_->changed_folders.erase(now);
  }
}

// Checks on a timer the roots that a watcher cannot be relied on for: network locations and roots
// with a watch warning. For a root with ten indexed folders the rounds ask for the root itself,
// then batches of 4, 4 and 2, and an empty batch ends the round.
IndexResult<void> IndexWorker::step(const std::vector<IndexRoot>& roots, std::chrono::seconds interval) {
  std::uint64_t budget = kCheckBudget;
  for (const IndexRoot& root : roots) {
    if (budget == 0) break;
    const bool network = is_network_location_now(root.uri);
    std::optional<std::string> cursor;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->running_scans.contains(root.uri)) continue;
      const bool timed = network || state_->watch_warnings.contains(root.uri);
      if (!timed || state_->host_paused_locked(root.uri)) continue;
      const auto now = std::chrono::steady_clock::now();
      // A root seen for the first time gets a due time one interval ahead, so its first check is
      // not made at once.
      auto [at, made] = state_->check_cursors.try_emplace(root.uri, CheckCursor{std::nullopt, now + interval});
      if (now < at->second.due) continue;
      cursor = at->second.cursor;
    }
    std::vector<std::string> batch;
    // No cursor means that a new round starts with the root folder. An empty string, set below,
    // means continue from the first indexed folder.
    if (!cursor) {
      batch.push_back(root.uri);
    } else {
      // The remaining budget is passed on as the batch limit, so roots later in the list get what
      // earlier ones left.
      auto after = state_->index.indexed_folders_after(root.uri, *cursor, budget);
      if (!after) return std::unexpected(std::move(after.error()));
      batch = std::move(*after);
    }
    {
      std::lock_guard lock(state_->mutex);
      const auto now = std::chrono::steady_clock::now();
      CheckCursor& at = state_->check_cursors[root.uri];
      if (!cursor) {
        at = {std::string(), now + kCheckBatchPause};
      } else if (!batch.empty()) {
        // The cursor moves on before the checks are queued, so a folder whose check is refused
        // waits for the next round.
        at = {batch.back(), now + kCheckBatchPause};
      } else {
        at = {std::nullopt, now + interval};
      }
    }
    for (const std::string& folder : batch) {
      (void)request_subtree_check(root, folder);
      // The test keeps the unsigned budget from wrapping below zero.
      if (budget > 0) --budget;
    }
  }
  return {};
}

}  // namespace tw
