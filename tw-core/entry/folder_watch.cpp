/*
 * Runs one thread per watched folder around a GIO directory monitor and turns its events into
 * reactions on the main thread. Entries sit in a registry keyed by id; the thread posts back an
 * id, never a pointer, and each handler looks the entry up again. A change restarts a one-shot
 * pause timer, an unmount drops that timer and reacts at once, and a failed monitor leads to a
 * repeating timer if an interval was set. The FolderWatch object holds the cancellable and the
 * context through which stop() ends the thread, which is never joined.
 */
#include "tw-core/entry/folder_watch.hpp"

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <unordered_map>
#include <utility>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/base/main_thread.hpp"
#include "tw-core/entry/mount_roots.hpp"

namespace tw {

namespace {

// Main-thread state of one watch. A timer id of 0 means that no such source is attached, which
// remove_source relies on.
struct WatchEntry {
  std::optional<std::uint32_t> interval_s;
  FolderWatch::Reaction change;
  FolderWatch::Reaction fallback;
  FolderWatch::Reaction unmount;
  // The same byte the FolderWatch holds, so the object sees the mark without a lookup here.
  std::shared_ptr<std::uint8_t> not_live;
  guint pending_timer = 0;
  guint interval_timer = 0;
  bool watching = false;
};

// Starts at 1, because id 0 marks an inactive watch and must never find an entry.
std::atomic<std::uint64_t> next_watch_id{1};

// Main thread only: events carry ids, so late events of a stopped watch find nothing.
std::unordered_map<std::uint64_t, WatchEntry>& registry() {
  thread_local std::unordered_map<std::uint64_t, WatchEntry> entries;
  return entries;
}

WatchEntry* find(std::uint64_t id) {
  auto& entries = registry();
  auto it = entries.find(id);
  return it == entries.end() ? nullptr : &it->second;
}

// Clears the caller's id while removing the source, so a second call does nothing.
void remove_source(guint& id) {
  if (id != 0) g_source_remove(std::exchange(id, 0));
}

void run_change(std::uint64_t id) {
  WatchEntry* entry = find(id);
  if (entry == nullptr || !entry->change) return;
  // Copied: the reaction may drop the watch, and with it this entry.
  FolderWatch::Reaction change = entry->change;
  change();
}

// Arms a timer that ends in run_change and returns its source id. The delay is rounded up to whole
// milliseconds: 350,000 us gives 350, and 350,001 us would give 351. The id lies on the heap and
// is freed by the destroy notify, whether the source fired or was removed.
guint add_timer(std::int64_t delay_us, std::uint64_t id, bool repeat) {
  auto ms = static_cast<guint>((delay_us + 999) / 1000);
  auto* data = new std::uint64_t(id);
  auto cb = repeat ? +[](gpointer d) -> gboolean {
    run_change(*static_cast<std::uint64_t*>(d));
    return G_SOURCE_CONTINUE;
  }
                   : +[](gpointer d) -> gboolean {
                       auto wid = *static_cast<std::uint64_t*>(d);
                       // Forgotten before the reaction runs: this source ends on return, and a
                       // reaction that stops the watch would otherwise have its id removed a
                       // second time.
                       if (WatchEntry* e = find(wid)) e->pending_timer = 0;
                       run_change(wid);
                       return G_SOURCE_REMOVE;
                     };
  return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, cb, data,
                            +[](gpointer d) { delete static_cast<std::uint64_t*>(d); });
}

// Each event replaces the running pause with a fresh one: events at 0, 100 and 200 ms lead to one
// reaction at about 550 ms.
void on_change_event(std::uint64_t id) {
  WatchEntry* entry = find(id);
  if (entry == nullptr) return;
  remove_source(entry->pending_timer);
  entry->pending_timer = add_timer(FolderWatch::kPauseUs, id, false);
}

// The folder's listing runs beside the thread that sets the monitor up: a change made before
// the monitor was in place would show only with the next one, so a folder that changed since
// its watch was asked for is listed again.
void on_watching(std::uint64_t id, bool changed_meanwhile) {
  WatchEntry* entry = find(id);
  if (entry == nullptr) return;
  entry->watching = true;
  if (changed_meanwhile) on_change_event(id);
}

// On the watch's thread: a stat may wait on a slow mount. A local folder whose own time moved
// since the moment the watch was asked for (on the clock file times use) has changed.
bool changed_since(const std::string& local_path, const timespec& asked) {
  if (local_path.empty()) return false;
  struct stat folder{};
  if (::stat(local_path.c_str(), &folder) != 0) return false;
  const timespec& changed = folder.st_mtim;
  // Equal times count as changed. The clock moves in ticks, so a change just after the request can
  // carry the very same time; at worst the folder is listed once too often.
  return changed.tv_sec > asked.tv_sec || (changed.tv_sec == asked.tv_sec && changed.tv_nsec >= asked.tv_nsec);
}

void on_unmount_event(std::uint64_t id) {
  WatchEntry* entry = find(id);
  if (entry == nullptr) return;
  // A change still waiting out its pause is dropped, so the unmount is not followed by a listing
  // of the folder that went.
  remove_source(entry->pending_timer);
  if (entry->unmount) {
    FolderWatch::Reaction unmount = entry->unmount;
    unmount();
  }
}

// Runs when no monitor could be had, and again from set_interval once the mark is set, so the
// failure and the interval may come in either order. Without an interval, or with 0, it only sets
// the mark. An older poll timer is removed before the new one is armed, so two never run side by
// side.
void on_failure(std::uint64_t id) {
  WatchEntry* entry = find(id);
  if (entry == nullptr) return;
  *entry->not_live = 1;
  if (!entry->interval_s || *entry->interval_s == 0) return;
  remove_source(entry->interval_timer);
  entry->interval_timer =
      add_timer(static_cast<std::int64_t>(*entry->interval_s) * 1'000'000, id, true);
  if (entry->fallback) {
    FolderWatch::Reaction fallback = entry->fallback;
    fallback();
  }
}

// Handed to the thread, which then owns it and the two references inside; if no thread can be
// created, start() releases them instead.
struct ThreadStart {
  std::string address;
  GCancellable* cancellable;
  GMainContext* context;
  std::uint64_t id;
  std::string local_path;  // empty for other places
  timespec asked_at{};
};

gpointer watch_thread(gpointer data) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(data));
  GMainContext* context = start->context;
  if (!g_main_context_acquire(context)) {
    g_warning("Could not watch %s for changes: %s", start->address.c_str(),
              "Failed to acquire ownership of main context, already acquired by another thread");
  } else {
    // GIO delivers a monitor's signals through the context that was the thread's default when the
    // monitor was made, so this has to come before the monitor for the loop below to receive them.
    g_main_context_push_thread_default(context);
    GFile* file = g_file_new_for_uri(start->address.c_str());
    GError* error = nullptr;
    GFileMonitor* monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES,
                                                     start->cancellable, &error);
    g_object_unref(file);
    const std::uint64_t id = start->id;
    if (monitor == nullptr) {
      if (error != nullptr) g_error_free(error);
      // A set-up that ended by cancellation belongs to a stopped watch and is not a failure.
      if (!g_cancellable_is_cancelled(start->cancellable))
        post_to_context(nullptr, [id] { on_failure(id); }, G_PRIORITY_DEFAULT_IDLE);
    } else {
      auto handler = +[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer d) {
        // The id itself travels in the data pointer, so there is nothing to free when the monitor
        // goes.
        const auto wid = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(d));
        switch (event) {
          case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
          case G_FILE_MONITOR_EVENT_DELETED:
          case G_FILE_MONITOR_EVENT_CREATED:
          case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
          case G_FILE_MONITOR_EVENT_RENAMED:
          case G_FILE_MONITOR_EVENT_MOVED_IN:
          case G_FILE_MONITOR_EVENT_MOVED_OUT:
            post_to_context(nullptr, [wid] { on_change_event(wid); }, G_PRIORITY_DEFAULT_IDLE);
            break;
          case G_FILE_MONITOR_EVENT_UNMOUNTED:
            post_to_context(nullptr, [wid] { on_unmount_event(wid); }, G_PRIORITY_DEFAULT_IDLE);
            break;
          default:
            break;
        }
      };
      g_signal_connect(monitor, "changed", G_CALLBACK(handler),
                       reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(id)));
      // Read once the monitor is in place, not before: a file added between an earlier stat and
      // the monitor would show in neither.
      const bool changed = changed_since(start->local_path, start->asked_at);
      post_to_context(nullptr, [id, changed] { on_watching(id, changed); }, G_PRIORITY_DEFAULT_IDLE);
      while (!g_cancellable_is_cancelled(start->cancellable)) g_main_context_iteration(context, TRUE);
      g_file_monitor_cancel(monitor);
      g_object_unref(monitor);
      // Dispatches, without blocking, what is still ready in this context before the thread gives
      // it up.
      while (g_main_context_iteration(context, FALSE)) {
      }
    }
    g_main_context_pop_thread_default(context);
    g_main_context_release(context);
  }
  g_object_unref(start->cancellable);
  g_main_context_unref(context);
  return nullptr;
}

}  // namespace

FolderWatch FolderWatch::start(std::string_view address, Reaction on_change) {
  hold_mount_root(address);
  FolderWatch watch;
  watch.id_ = next_watch_id.fetch_add(1);
  watch.address_ = address;
  watch.not_live_ = std::make_shared<std::uint8_t>(0);
  WatchEntry entry;
  entry.change = std::move(on_change);
  entry.not_live = watch.not_live_;
  // Registered before the thread is tried, since on_failure below looks the entry up when creating
  // it fails.
  registry().emplace(watch.id_, std::move(entry));
  watch.cancellable_ = g_cancellable_new();
  watch.thread_context_ = g_main_context_new();
  // The thread gets references of its own to the cancellable and the context, so it can finish
  // after the FolderWatch has let go of them.
  auto* start = new ThreadStart{std::string(address), G_CANCELLABLE(g_object_ref(watch.cancellable_)),
                                g_main_context_ref(watch.thread_context_), watch.id_, {}, {}};
  if (address.starts_with("file://")) {
    if (GLibPtr<char> path{g_filename_from_uri(start->address.c_str(), nullptr, nullptr)}) {
      start->local_path = path.get();
      // The finer clock runs ahead within a tick: asked at 10.0035 with the tick at 10.000, a
      // change right afterwards could be stamped 10.000 and look older than the request.
      clock_gettime(CLOCK_REALTIME_COARSE, &start->asked_at);
    }
  }
  GError* error = nullptr;
  GThread* thread = g_thread_try_new("folder-watch", watch_thread, start, &error);
  if (thread == nullptr) {
    g_warning("Could not watch %s for changes: %s", watch.address_.c_str(),
              error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    g_object_unref(start->cancellable);
    g_main_context_unref(start->context);
    delete start;
    on_failure(watch.id_);
  } else {
    g_thread_unref(thread);
  }
  return watch;
}

FolderWatch::FolderWatch(FolderWatch&& other) noexcept
    : address_(std::move(other.address_)),
      cancellable_(std::exchange(other.cancellable_, nullptr)),
      thread_context_(std::exchange(other.thread_context_, nullptr)),
      not_live_(std::move(other.not_live_)),
      id_(std::exchange(other.id_, 0)) {}

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
  if (this != &other) {
    // The old watch must be stopped first: its thread loops until cancelled, and its registry
    // entry goes only here.
    stop();
    address_ = std::move(other.address_);
    cancellable_ = std::exchange(other.cancellable_, nullptr);
    thread_context_ = std::exchange(other.thread_context_, nullptr);
    not_live_ = std::move(other.not_live_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

FolderWatch::~FolderWatch() { stop(); }

void FolderWatch::stop() noexcept {
  // The registry of watches is the main thread's own.
  if (id_ != 0) expect_main_thread("Stopping a folder watch");
  if (cancellable_ != nullptr) {
    // Cancelled before the wakeup below: the thread sleeps in its context and tests the
    // cancellable only when an iteration returns, so the other order could send it back to sleep.
    g_cancellable_cancel(cancellable_);
    g_object_unref(std::exchange(cancellable_, nullptr));
  }
  if (thread_context_ != nullptr) {
    g_main_context_wakeup(thread_context_);
    g_main_context_unref(std::exchange(thread_context_, nullptr));
  }
  if (id_ != 0) {
    if (WatchEntry* entry = find(id_)) {
      remove_source(entry->pending_timer);
      remove_source(entry->interval_timer);
    }
    registry().erase(std::exchange(id_, 0));
  }
}

void FolderWatch::set_interval(std::uint32_t seconds, Reaction fallback) {
  WatchEntry* entry = find(id_);
  if (entry == nullptr) return;
  entry->interval_s = seconds;
  entry->fallback = std::move(fallback);
  // The watch may have failed before an interval was known; polling then starts now, and the
  // fallback is called from inside this call if the interval is not 0.
  if (*entry->not_live != 0) on_failure(id_);
}

void FolderWatch::set_unmount_reaction(Reaction on_unmount) {
  set_unmount_reaction(id_, std::move(on_unmount));
}

// For callers that hold just the id; once the watch has stopped, the reaction is discarded.
void FolderWatch::set_unmount_reaction(std::uint64_t id, Reaction on_unmount) {
  if (WatchEntry* entry = find(id)) entry->unmount = std::move(on_unmount);
}

void FolderWatch::set_change_reaction(Reaction on_change) {
  if (WatchEntry* entry = find(id_)) entry->change = std::move(on_change);
}

// The pointer is null in a watch that was never started or has been moved from.
bool FolderWatch::not_live() const { return not_live_ && *not_live_ != 0; }

bool FolderWatch::watching() const {
  const WatchEntry* entry = find(id_);
  return entry != nullptr && entry->watching;
}

}  // namespace tw
