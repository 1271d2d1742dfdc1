// Watches folder trees for changes and keeps the changed paths until they are taken.
// Hook: the search index will own its live watcher (index updates, rename pairing, overflow
// rescans); this is the least form the gallery's live updates need. Thread-safe.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tw {

class LiveWatcher {
 public:
  // `capacity` bounds the number of folders watched.
  [[nodiscard]] static std::expected<std::shared_ptr<LiveWatcher>, std::string> create(std::size_t capacity);
  ~LiveWatcher();
  LiveWatcher(const LiveWatcher&) = delete;
  LiveWatcher& operator=(const LiveWatcher&) = delete;

  // Adds the folder and its subfolders; stops when cancelled or at the capacity.
  void add_tree(const std::string& folder, GCancellable* cancellable);
  // The changed paths since the last call, emptied.
  [[nodiscard]] std::vector<std::string> take_pending();
  [[nodiscard]] std::size_t watched() const;

 private:
  LiveWatcher(int fd, int wake, std::size_t capacity);
  void run();
  bool add_one(const std::string& folder);

  int fd_;
  int wake_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<int, std::string> folders_;
  std::vector<std::string> pending_;
  std::thread thread_;
};

}  // namespace tw
