// What drives the search index from its tick thread: the tick channel, the shared state, the
// index worker and the routine that opens the index and runs its passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The options a pass of index work runs with.
struct IndexOptions {
  bool paused = false;
  friend bool operator==(const IndexOptions&, const IndexOptions&) = default;
};

// A folder the one-time migrations add as an index root: (shown name, path).
struct SeedPlace {
  std::string name;
  std::string path;
  friend bool operator==(const SeedPlace&, const SeedPlace&) = default;
};

struct TickStatus {
  std::size_t roots = 0;
  std::optional<std::string> last_error;
};

// The opened index as the tick routine sees it.
class TickIndex {
 public:
  virtual ~TickIndex() = default;
  virtual bool migration_done(std::string_view name) = 0;
  // Adds the places as roots and records the migration as done.
  virtual std::expected<void, std::string> run_migration(std::string_view name,
                                                         std::span<const SeedPlace> places) = 0;
  virtual std::expected<void, std::string> upkeep_frequent_folders() = 0;
  virtual std::expected<void, std::string> pass(const IndexOptions& options) = 0;
  virtual std::size_t root_count() const = 0;
};

using IndexOpener = std::function<std::expected<std::unique_ptr<TickIndex>, std::string>()>;

// The index kept in one small state file: the roots and the migrations done.
std::expected<std::unique_ptr<TickIndex>, std::string> open_file_index(std::filesystem::path file);

// Asked to stop, the worker cancels what a pass does and no pass starts after it.
class TickWorker {
 public:
  void shutdown();
  bool stopped() const;

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
};

// Shared by the tick handle and the thread.
struct IndexShared {
  TickWorker worker;
  IndexOpener opener;
  // Whoever waits for the opening: the failure's text, or empty once the index is open.
  std::optional<std::string> wait_for_opening(std::chrono::milliseconds limit);
  void opened(std::string failure);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<std::string> opening_;
};

class TickChannel;

// The sending end; the channel closes when the last sender is gone. Sending never blocks.
class TickSender {
 public:
  explicit TickSender(std::shared_ptr<TickChannel> channel);
  TickSender(TickSender&&) noexcept = default;
  TickSender& operator=(TickSender&&) noexcept;
  TickSender(const TickSender&) = delete;
  TickSender& operator=(const TickSender&) = delete;
  ~TickSender();
  void send(IndexOptions options);
  void close();

 private:
  std::shared_ptr<TickChannel> channel_;
};

class TickReceiver {
 public:
  explicit TickReceiver(std::shared_ptr<TickChannel> channel) : channel_(std::move(channel)) {}
  enum class Wait { Message, TimedOut, Closed };
  Wait wait(std::chrono::milliseconds limit, IndexOptions& options);

 private:
  std::shared_ptr<TickChannel> channel_;
};

std::pair<TickSender, TickReceiver> tick_channel();

struct IndexTickSinks {
  std::function<void(const TickStatus&)> status;  // may be empty
  std::function<void(const std::string&)> warn;    // empty: a warning in the log
  std::chrono::milliseconds wait = std::chrono::seconds(1);
  std::chrono::seconds upkeep_every = std::chrono::hours(1);
};

// The whole routine of the tick thread; returns when the channel closes or the index cannot
// be opened.
void seed_index_roots_from_pins(TickReceiver receiver, std::vector<SeedPlace> seeds,
                                std::shared_ptr<IndexShared> shared, IndexTickSinks sinks = {});

}  // namespace tw
