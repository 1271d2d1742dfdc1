/*
 * Turns inotify records into queued change events and keeps the table that says which
 * registrations share which kernel watch. One thread polls the descriptor and passes each record
 * to handle(), which looks up the registrations and queues events for drain(), while callers add
 * and remove registrations through the same table. The table and the queue have separate mutexes,
 * and events are sent only after the table lock is released. start() opens the descriptor before
 * the thread exists, and the destructor joins the thread before it lets go of the shared state.
 */
#include "tw-core/search/live_watcher.hpp"

#include <glib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <format>
#include <string_view>
#include <system_error>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {

static_assert(kLiveWatchMask == (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                 IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW));

namespace {

constexpr std::size_t kReadBuffer = 256 * 1024;

}  // namespace

// Owned jointly by the watcher and its thread, so the descriptor is closed only when the last of
// them lets go.
struct LiveWatcher::Shared {
  int fd = -1;
  std::mutex table_mutex;
  WatchTable table;
  std::atomic<bool> stop{false};
  std::mutex events_mutex;
  std::deque<WatchEvent> events;

  ~Shared() {
    if (fd >= 0) close(fd);
  }

  void send(WatchEvent event) {
    std::lock_guard lock(events_mutex);
    events.push_back(std::move(event));
  }

  // With the table lock held.
  void drop_descriptor(int wd, bool kernel) {
    table.targets.erase(wd);
    // Searched by value, because two paths that lead to the same folder get the same descriptor
    // from the kernel.
    std::erase_if(table.paths, [&](const auto& entry) { return entry.second == wd; });
    // After IN_IGNORED the kernel has already dropped the watch, so only the table is cleaned
    // then.
    if (kernel) (void)inotify_rm_watch(fd, wd);
  }

  // With the table lock held.
  void remove_locked(std::string_view root, std::optional<std::string_view> folder) {
    // Collected first and dropped after the loop, since drop_descriptor erases from the map being
    // walked.
    std::vector<int> emptied;
    for (auto& [wd, set] : table.targets) {
      std::erase_if(set, [&](const WatchTarget& t) {
        return t.root == root && (!folder || uri_is_within(t.folder, *folder));
      });
      if (set.empty()) emptied.push_back(wd);
    }
    // The kernel watch ends only with its last registration; another root on the same folder keeps
    // it alive.
    for (int wd : emptied) drop_descriptor(wd, true);
  }

  void handle(const inotify_event& record) {
    // An overflow record belongs to no watch, so it is passed on without a table lookup.
    if ((record.mask & IN_Q_OVERFLOW) != 0) {
      send(WatchEvent{WatchEvent::Overflow{}});
      return;
    }
    const auto at = std::chrono::steady_clock::now();
    // A copy, because remove_locked below may change or erase the original set while the targets
    // are walked.
    std::set<WatchTarget> copied;
    std::string watched_path;
    {
      std::lock_guard lock(table_mutex);
      if (const auto found = table.targets.find(record.wd); found != table.targets.end()) copied = found->second;
      for (const auto& [path, wd] : table.paths)
        if (wd == record.wd) {
          watched_path = path;
          break;
        }
      if ((record.mask & IN_IGNORED) != 0) drop_descriptor(record.wd, false);
    }
    // The length includes padding zeros, so the view ends at the first zero; it is 0 when the
    // record concerns the watched folder itself.
    const std::string_view name = record.len > 0 ? std::string_view(record.name) : std::string_view();
    // A subfolder was deleted or moved out of its parent. A moved folder keeps its kernel watch,
    // so registrations at and below the old address are removed here, for the roots that watch the
    // parent.
    const bool folder_went = (record.mask & (IN_DELETE | IN_MOVED_FROM)) != 0 && (record.mask & IN_ISDIR) != 0 &&
                             !name.empty() && !watched_path.empty();
    for (const WatchTarget& target : copied) {
      if (folder_went) {
        const std::string gone = policy_file_location(watched_path + "/" + std::string(name));
        std::lock_guard lock(table_mutex);
        remove_locked(target.root, gone);
      }
      std::optional<std::string> changed;
      // A folder that is itself gone cannot be listed again, so its parent is reported. A bare
      // IN_IGNORED reports nothing, as it only confirms that the watch ended.
      if ((record.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        changed = parent_uri_of(target.folder);
      } else if ((record.mask & IN_IGNORED) == 0) {
        changed = target.folder;
      }
      if (changed) send(WatchEvent{WatchEvent::Changed{target.root, std::move(*changed), at}});
    }
  }

  void run() {
    // inotify records hold 32-bit fields: keep the buffer aligned for them.
    std::vector<std::uint32_t> storage(kReadBuffer / sizeof(std::uint32_t));
    auto* buffer = reinterpret_cast<char*>(storage.data());
    while (!stop.load()) {
      // The timeout of 200 ms bounds the wait in poll, so a stop request is noticed even when no
      // record arrives.
      pollfd ready{fd, POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(kLiveWatchPoll.count()));
      if (polled <= 0) continue;
      // Reads until the non-blocking descriptor has nothing left, which shows as a negative
      // result.
      for (;;) {
        const ssize_t n = read(fd, buffer, kReadBuffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
          const auto* record = reinterpret_cast<const inotify_event*>(buffer + at);
          // Records vary in length: a 16-byte header with a 16-byte name field moves the offset by
          // 32.
          at += static_cast<ssize_t>(sizeof(inotify_event) + record->len);
          handle(*record);
        }
      }
    }
  }
};

std::string scan_warning_text(const WatchWarning& warning) {
  switch (warning.kind) {
    case WatchWarning::Kind::LimitReached:
      return translate("Live watch limit reached (8192 directories). Unwatched directories use timed checks.");
    case WatchWarning::Kind::NotLocal:
      return translate("Only local folders can be watched.");
    case WatchWarning::Kind::WatchFailed:
      return translate_format("Could not watch a directory: {error}",
                              {{"error", std::format("{} (os error {})", g_strerror(warning.code), warning.code)}});
    case WatchWarning::Kind::Unavailable:
      break;
  }
  return translate("inotify unavailable; using incremental checks.");
}

std::expected<std::unique_ptr<LiveWatcher>, std::string> LiveWatcher::start(std::size_t limit) {
  auto shared = std::make_shared<Shared>();
  shared->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (shared->fd < 0) return std::unexpected(std::string(g_strerror(errno)));
  // Creating the thread can throw; the shared state is then released, which closes the descriptor,
  // and the caller gets the error text.
  try {
    return std::unique_ptr<LiveWatcher>(new LiveWatcher(std::move(shared), limit));
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(g_strerror(e.code().value())));
  }
}

LiveWatcher::LiveWatcher(std::shared_ptr<Shared> shared, std::size_t limit)
    : shared_(std::move(shared)), limit_(limit) {
  // The thread holds its own reference and never touches the watcher object.
  thread_ = std::thread([shared = shared_] {
    // "tidewell-inotify", cut to the kernel's 15 bytes.
    pthread_setname_np(pthread_self(), "tidewell-inotif");
    shared->run();
  });
}

LiveWatcher::~LiveWatcher() {
  shared_->stop.store(true);
  if (thread_.joinable()) thread_.join();
}

std::optional<WatchWarning> LiveWatcher::add_watch(std::string_view root, std::string_view folder) {
  const auto path = local_path_of_uri(folder);
  if (!path) return WatchWarning{WatchWarning::Kind::NotLocal};
  WatchTarget target{std::string(root), std::string(folder)};
  std::lock_guard lock(shared_->table_mutex);
  WatchTable& table = shared_->table;
  // Looked up before the limit is tested: with a limit of 2 and two folders watched, a second root
  // can still join either folder, while a third folder gives LimitReached.
  if (const auto known = table.paths.find(*path); known != table.paths.end()) {
    table.targets[known->second].insert(std::move(target));
    return std::nullopt;
  }
  if (table.targets.size() >= limit_) return WatchWarning{WatchWarning::Kind::LimitReached};
  // The C string would end at the zero byte and name a different folder.
  if (path->find('\0') != std::string::npos) return WatchWarning{WatchWarning::Kind::WatchFailed, EINVAL};
  // Called with the table lock held, so the thread cannot look up a record of the new watch before
  // the table knows it.
  const int wd = inotify_add_watch(shared_->fd, path->c_str(), kLiveWatchMask);
  if (wd < 0) return WatchWarning{WatchWarning::Kind::WatchFailed, errno};
  table.paths.insert_or_assign(*path, wd);
  // Adds to the set instead of replacing it, since the kernel may return a descriptor already in
  // use through another path.
  table.targets[wd].insert(std::move(target));
  return std::nullopt;
}

void LiveWatcher::remove_watches(std::string_view root, std::optional<std::string_view> folder) {
  std::lock_guard lock(shared_->table_mutex);
  shared_->remove_locked(root, folder);
}

std::size_t LiveWatcher::watch_count(std::string_view root) const {
  std::lock_guard lock(shared_->table_mutex);
  std::size_t count = 0;
  for (const auto& [wd, set] : shared_->table.targets)
    for (const WatchTarget& target : set)
      if (target.root == root) {
        // Counts kernel watches, so several registrations of one root on the same descriptor count
        // once.
        ++count;
        break;
      }
  return count;
}

std::vector<WatchEvent> LiveWatcher::drain() {
  std::lock_guard lock(shared_->events_mutex);
  std::vector<WatchEvent> out(std::make_move_iterator(shared_->events.begin()),
                              std::make_move_iterator(shared_->events.end()));
  shared_->events.clear();
  return out;
}

void LiveWatcher::post(WatchEvent event) { shared_->send(std::move(event)); }

}  // namespace tw
