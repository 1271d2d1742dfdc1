// The index worker: the state its threads share behind one lock, the scan jobs sent to the
// index thread "tidewell-index", the passes the tick thread runs, the owner lock and shutdown.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/search/index.hpp"
#include "tw-core/search/index_entry.hpp"
#include "tw-core/search/live_watcher.hpp"
#include "tw-core/search/requests.hpp"

namespace tw {

struct IndexLimits {
  std::uint64_t max_watched_folders = 8192;
  std::uint64_t max_root_entries = 1'000'000;
  std::uint64_t max_folder_entries = 1'000'000;
  std::uint64_t max_check_folders = 10'000;
  std::uint64_t max_frequent_root_entries = 25'000;
  std::uint64_t max_frequent_total_entries = 100'000;
};

struct IndexTickSettings {
  std::chrono::seconds interval{60};  // networkInterval
  bool paused = false;                // autoIndex off
  friend bool operator==(const IndexTickSettings&, const IndexTickSettings&) = default;
};

// A folder's children in batches of at most 256; a handler failure stops the listing.
using FolderBatchHandler = std::function<IndexResult<void>(std::vector<IndexEntry>)>;
using FolderLister = std::function<IndexResult<void>(std::string_view folder, bool skip_hidden,
                                                     GCancellable* cancellable, const FolderBatchHandler& handler)>;
// The GIO lister: links and virtual items left out, the cancellable checked after each child.
[[nodiscard]] IndexResult<void> list_index_folder(std::string_view folder, bool skip_hidden, GCancellable* cancellable,
                                                  const FolderBatchHandler& handler);

// Tells the windows that the index changed: calls from any thread while one delivery is on its
// way to the main context cost nothing more.
class IndexChangeNotifier {
 public:
  IndexChangeNotifier() = default;
  // `deliver` runs on the default main context at idle priority.
  explicit IndexChangeNotifier(std::function<void()> deliver)
      : pending_(std::make_shared<std::atomic<bool>>(false)),
        deliver_(std::make_shared<std::function<void()>>(std::move(deliver))) {}
  void notify() const;

 private:
  std::shared_ptr<std::atomic<bool>> pending_;
  std::shared_ptr<std::function<void()>> deliver_;
};

class JobChannel;

struct ScanJob {
  struct FullScan {
    IndexRoot root;
    Ref<GCancellable> cancellable;
  };
  struct SubtreeCheck {
    IndexRoot root;
    std::string folder;
    Ref<GCancellable> cancellable;
  };
  // Drops the watcher on the index thread.
  struct StopWatcher {
    std::unique_ptr<LiveWatcher> watcher;
  };
  std::variant<FullScan, SubtreeCheck, StopWatcher> value;
};

enum class IndexOwnership : std::uint8_t { NotOwner, Owner, Released };

struct CheckCursor {
  std::optional<std::string> cursor;
  std::chrono::steady_clock::time_point due;
};

struct IndexWorkerState {
  SearchIndex index;
  FolderLister lister;
  IndexChangeNotifier notifier;
  IndexLimits limits;

  // Everything below is guarded by the state lock. No database call, job send or listing is
  // made while it is held.
  std::mutex mutex;
  // Started when this process becomes the owner; none when inotify could not start.
  std::unique_ptr<LiveWatcher> watcher;
  IndexOwnership ownership = IndexOwnership::NotOwner;
  UniqueFd lock_file;
  std::chrono::seconds interval{60};
  bool paused = false;
  bool applied_paused = false;
  bool stopped = false;
  std::map<std::string, Ref<GCancellable>> running_scans;
  std::map<std::pair<std::string, std::string>, Ref<GCancellable>> running_checks;
  std::map<std::pair<std::string, std::string>, std::chrono::steady_clock::time_point> changed_folders;
  std::set<std::string> rescan_roots;
  std::set<std::string> paused_hosts;
  std::map<std::string, std::string> watch_warnings;
  std::map<std::string, CheckCursor> check_cursors;
  std::set<std::string> known_roots;

  // With the lock held: the address's host is in paused_hosts.
  [[nodiscard]] bool host_paused_locked(std::string_view uri) const;
  // With the lock held: closes the owner lock once the worker stopped and no job runs.
  void release_lock_when_idle();
};

// A Quick access folder: its address and label.
struct PinRecord {
  std::string uri;
  std::string label;
  friend bool operator==(const PinRecord&, const PinRecord&) = default;
};

// The handle: dropping the last one shuts the worker down and joins the index thread.
class IndexWorker {
 public:
  [[nodiscard]] static IndexResult<std::shared_ptr<IndexWorker>> spawn(SearchIndex index, FolderLister lister,
                                                                       IndexChangeNotifier notifier, IndexLimits limits);
  ~IndexWorker();
  IndexWorker(const IndexWorker&) = delete;
  IndexWorker& operator=(const IndexWorker&) = delete;

  [[nodiscard]] const std::shared_ptr<IndexWorkerState>& state() const { return state_; }

  // One pass of the tick thread.
  [[nodiscard]] IndexResult<void> run(const IndexTickSettings& settings);
  [[nodiscard]] IndexResult<bool> acquire_ownership();
  [[nodiscard]] IndexResult<bool> request_root_scan(std::string_view uri, bool automatic);
  [[nodiscard]] bool request_subtree_check(const IndexRoot& root, std::string_view folder);
  [[nodiscard]] IndexResult<void> note_folder_changed(std::string_view root, std::string_view folder,
                                                      std::chrono::steady_clock::time_point at);
  [[nodiscard]] bool send_job(ScanJob job);
  [[nodiscard]] bool host_is_paused(std::string_view uri);
  // Cancels the running scan of the root and each of its folder checks; a copy that does not
  // own the index queues the cancel for the owner.
  [[nodiscard]] IndexResult<void> cancel_root(std::string_view uri);

  // What the windows ask of the index (each safe from any thread; where only the owner may
  // act, another copy queues a request).
  [[nodiscard]] IndexResult<void> refresh_root(std::string_view uri);
  [[nodiscard]] IndexResult<void> refresh_all_roots();
  [[nodiscard]] IndexResult<void> set_root_caching(std::string_view uri, bool disable, std::string_view label,
                                                   bool skip_hidden);
  [[nodiscard]] IndexResult<void> pause_server(std::string_view host);
  [[nodiscard]] IndexResult<void> resume_server(std::string_view host);
  [[nodiscard]] IndexResult<void> forget_server(std::string_view host);
  // Stops the root's scans, then drops its cached names; the root stays, "Not indexed".
  [[nodiscard]] IndexResult<void> clear_root_names(std::string_view uri);
  [[nodiscard]] IndexResult<void> note_changed_location(std::string_view uri);
  [[nodiscard]] IndexResult<void> remove_pin_root(std::string_view uri);
  // Adds each pin as a root unless something covers it, and scans the new ones.
  [[nodiscard]] IndexResult<void> add_pin_roots(const std::vector<PinRecord>& pins);
  // Off: the roots added for pins go. On: the given pins become roots, and the start-up seeding
  // is marked done so that it adds nothing later.
  [[nodiscard]] IndexResult<void> set_pin_indexing(const std::vector<PinRecord>& pins, bool off);
  // Frequent roots (frequent_roots.cpp); each gives whether the set of frequent roots changed.
  [[nodiscard]] IndexResult<bool> note_folder_visit(std::string_view uri);
  [[nodiscard]] IndexResult<void> set_frequent_indexing(bool on);
  [[nodiscard]] IndexResult<bool> refresh_frequent_roots(bool paused);
  [[nodiscard]] IndexResult<bool> reconcile_frequent_roots(double now);
  // Stops the worker: scans cancelled, no new job, the owner lock let go once nothing runs.
  void shutdown();
  // Shuts down, closes the job channel and waits for the index thread (never from that thread).
  void shutdown_and_join();

 private:
  IndexWorker() = default;
  [[nodiscard]] IndexResult<void> carry_out(const IndexRequest& request);
  [[nodiscard]] bool is_owner();
  // Live changes become pending folder refreshes; an overflow rescans every enabled root.
  [[nodiscard]] IndexResult<void> apply_watch_events();
  void refresh_changed_folders(const std::vector<IndexRoot>& roots);
  [[nodiscard]] IndexResult<void> step(const std::vector<IndexRoot>& roots, std::chrono::seconds interval);

  std::shared_ptr<IndexWorkerState> state_;
  std::shared_ptr<JobChannel> jobs_;
  std::thread thread_;
};

// With the state lock held.
void cancel_jobs_for_root(IndexWorkerState& state, std::string_view uri);

// The body of the index thread: jobs one after another until the channel closes.
void run_index_jobs(const std::shared_ptr<IndexWorkerState>& state, const std::shared_ptr<JobChannel>& jobs);
void scan_index_root(IndexWorkerState& state, const IndexRoot& root, GCancellable* cancellable);
void check_index_subtree(IndexWorkerState& state, const IndexRoot& root, std::string_view folder,
                         GCancellable* cancellable);

// Watch bookkeeping; each takes the state lock itself.
// No watch for a network root or while paused; Unavailable without a watcher.
[[nodiscard]] std::optional<WatchWarning> watch_folder(IndexWorkerState& state, const std::string& root,
                                                       std::string_view folder, bool network);
void record_watch_warning(IndexWorkerState& state, const std::string& root, const WatchWarning& warning);
// The root's warning and all its registrations.
void forget_root_watches(IndexWorkerState& state, const std::string& root);
// Stores the root's update mode, watched-folder count and watch warning as the state has them now.
void store_root_watch_state(IndexWorkerState& state, const std::string& root, bool network);

}  // namespace tw
