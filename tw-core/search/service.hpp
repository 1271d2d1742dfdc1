// The index service as the application starts it: the thread "tidewell-index-tick" that opens
// the index, builds the worker, publishes it in the slot, seeds the pinned roots once and runs
// one pass a second, or at once when new settings arrive.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/search/worker.hpp"

namespace tw {

// Filled once by the tick thread with the worker or the start failure's text; readers wait.
class IndexWorkerSlot {
 public:
  using Value = std::variant<std::shared_ptr<IndexWorker>, std::string>;
  // False when the slot was filled already.
  bool fill(Value value);
  [[nodiscard]] Value wait() const;
  [[nodiscard]] std::optional<Value> peek() const;
  // Runs `then` once the slot is filled: at once when it is, else on the filling thread.
  void when_filled(std::move_only_function<void()> then);

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable filled_;
  std::optional<Value> value_;
  std::vector<std::move_only_function<void()>> waiting_;
};

class TickSettingsChannel;

// The sending end; the channel closes when the last copy goes.
class TickSettingsSender {
 public:
  explicit TickSettingsSender(std::shared_ptr<TickSettingsChannel> channel);
  TickSettingsSender(const TickSettingsSender& other);
  TickSettingsSender(TickSettingsSender&&) noexcept = default;
  TickSettingsSender& operator=(TickSettingsSender&&) noexcept = default;
  TickSettingsSender& operator=(const TickSettingsSender&) = delete;
  ~TickSettingsSender();
  void send(IndexTickSettings settings) const;

 private:
  std::shared_ptr<TickSettingsChannel> channel_;
};

class TickSettingsReceiver {
 public:
  explicit TickSettingsReceiver(std::shared_ptr<TickSettingsChannel> channel) : channel_(std::move(channel)) {}
  enum class Wait { Message, TimedOut, Closed };
  Wait wait(std::chrono::milliseconds limit, IndexTickSettings& settings);

 private:
  std::shared_ptr<TickSettingsChannel> channel_;
};

[[nodiscard]] std::pair<TickSettingsSender, TickSettingsReceiver> tick_settings_channel();

struct IndexServiceHandle {
  TickSettingsSender tick_sender;
  std::shared_ptr<IndexWorkerSlot> worker_slot;
};

// The worker over the real index and the GIO lister, with the fixed limits.
[[nodiscard]] IndexResult<std::shared_ptr<IndexWorker>> start_index_worker(SearchIndex index,
                                                                           IndexChangeNotifier notifier);

// Once per list: the Quick access folders, then the standard ones alone.
[[nodiscard]] IndexResult<void> seed_index_roots_from_pins(IndexWorker& worker, const std::vector<PinRecord>& pins,
                                                           const std::vector<PinRecord>& standard);

// Pins added and removed since the last list: the added ones become roots while pin indexing
// is on, and the removed ones lose the roots they added, whatever the option.
[[nodiscard]] IndexResult<void> apply_pin_changes(IndexWorker& worker, const std::vector<PinRecord>& added,
                                                  const std::vector<std::string>& removed);

struct IndexTickStart {
  IndexTickSettings settings;
  std::vector<PinRecord> pins;
  std::vector<PinRecord> standard;
  IndexChangeNotifier notifier;
  // The index folder; the user's cache folder's when empty.
  std::filesystem::path folder;
};

// The body of "tidewell-index-tick"; returns when the channel closes or the index cannot start.
void run_index_tick_thread(IndexTickStart start, std::shared_ptr<IndexWorkerSlot> slot,
                           TickSettingsReceiver receiver);

// Starts the detached tick thread.
[[nodiscard]] std::expected<IndexServiceHandle, IndexError> start_index_service(IndexTickStart start);

}  // namespace tw
