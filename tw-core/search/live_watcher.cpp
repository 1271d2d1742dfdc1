#include "tw-core/search/live_watcher.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <utility>

namespace tw {

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                  IN_DONT_FOLLOW;
// Changed paths kept at most between two takes; more only says that something changed.
constexpr std::size_t kPendingCap = 4096;

}  // namespace

std::expected<std::shared_ptr<LiveWatcher>, std::string> LiveWatcher::create(std::size_t capacity) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(g_strerror(errno)));
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    const int saved = errno;
    close(fd);
    return std::unexpected(std::string(g_strerror(saved)));
  }
  return std::shared_ptr<LiveWatcher>(new LiveWatcher(fd, wake, capacity));
}

LiveWatcher::LiveWatcher(int fd, int wake, std::size_t capacity) : fd_(fd), wake_(wake), capacity_(capacity) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "tw-live-watch");
    run();
  });
}

LiveWatcher::~LiveWatcher() {
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  close(wake_);
  close(fd_);
}

bool LiveWatcher::add_one(const std::string& folder) {
  std::lock_guard lock(mutex_);
  if (folders_.size() >= capacity_) return false;
  const int wd = inotify_add_watch(fd_, folder.c_str(), kEvents);
  if (wd >= 0) folders_[wd] = folder;
  return true;
}

void LiveWatcher::add_tree(const std::string& folder, GCancellable* cancellable) {
  std::deque<std::string> queue{folder};
  while (!queue.empty()) {
    if (g_cancellable_is_cancelled(cancellable)) return;
    std::string current = std::move(queue.front());
    queue.pop_front();
    if (!add_one(current)) return;
    DIR* dir = opendir(current.c_str());
    if (dir == nullptr) continue;
    while (dirent* child = readdir(dir)) {
      if (std::strcmp(child->d_name, ".") == 0 || std::strcmp(child->d_name, "..") == 0) continue;
      std::string path = current + "/" + child->d_name;
      struct stat st{};
      const bool folder_child = child->d_type == DT_DIR ||
                                (child->d_type == DT_UNKNOWN && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
      if (folder_child) queue.push_back(std::move(path));
    }
    closedir(dir);
  }
}

std::vector<std::string> LiveWatcher::take_pending() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, {});
}

std::size_t LiveWatcher::watched() const {
  std::lock_guard lock(mutex_);
  return folders_.size();
}

void LiveWatcher::run() {
  alignas(inotify_event) char buffer[16384];
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  while (true) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) continue;
    std::lock_guard lock(mutex_);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      auto folder = folders_.find(event->wd);
      if (event->mask & IN_IGNORED) {
        if (folder != folders_.end()) folders_.erase(folder);
        continue;
      }
      std::string path = folder != folders_.end() ? folder->second : std::string();
      if (event->len > 0) path += "/" + std::string(event->name);
      if (pending_.size() < kPendingCap) pending_.push_back(std::move(path));
    }
  }
}

}  // namespace tw
