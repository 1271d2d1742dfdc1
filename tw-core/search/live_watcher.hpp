// Follows local folders through inotify: one kernel watch per folder, shared by every
// (root, folder) registration that asked for it, and one message per registration for each
// kernel record. Messages wait in an unbounded queue until the owner drains them.
// Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace tw {

// The mask of every watch.
inline constexpr std::uint32_t kLiveWatchMask = 0x3000FCE;
inline constexpr auto kLiveWatchPoll = std::chrono::milliseconds(200);

struct WatchTarget {
  std::string root;
  std::string folder;
  friend auto operator<=>(const WatchTarget&, const WatchTarget&) = default;
};

struct WatchEvent {
  struct Changed {
    std::string root;
    std::string folder;
    std::chrono::steady_clock::time_point at;
  };
  struct Overflow {};
  std::variant<Changed, Overflow> value;
};

struct WatchWarning {
  enum class Kind : std::uint8_t { LimitReached, NotLocal, WatchFailed, Unavailable };
  Kind kind = Kind::Unavailable;
  int code = 0;  // the system's error code of WatchFailed
  friend bool operator==(const WatchWarning&, const WatchWarning&) = default;
};

[[nodiscard]] std::string scan_warning_text(const WatchWarning& warning);

struct WatchTable {
  std::map<int, std::set<WatchTarget>> targets;
  std::map<std::string, int> paths;
};

class LiveWatcher {
 public:
  // `limit` bounds the number of watched folders (kernel watches).
  [[nodiscard]] static std::expected<std::unique_ptr<LiveWatcher>, std::string> start(std::size_t limit);
  ~LiveWatcher();
  LiveWatcher(const LiveWatcher&) = delete;
  LiveWatcher& operator=(const LiveWatcher&) = delete;

  [[nodiscard]] std::optional<WatchWarning> add_watch(std::string_view root, std::string_view folder);
  // The root's registrations of the folder and everything below it; all of them without one.
  void remove_watches(std::string_view root, std::optional<std::string_view> folder = std::nullopt);
  [[nodiscard]] std::size_t watch_count(std::string_view root) const;
  [[nodiscard]] std::size_t limit() const { return limit_; }
  // Every waiting message, without blocking.
  [[nodiscard]] std::vector<WatchEvent> drain();
  // Queues a message as the event loop does (an overflow cannot be forced out of the kernel).
  void post(WatchEvent event);

  struct Shared;

 private:
  LiveWatcher(std::shared_ptr<Shared> shared, std::size_t limit);
  std::shared_ptr<Shared> shared_;
  std::size_t limit_;
  std::thread thread_;
};

}  // namespace tw
