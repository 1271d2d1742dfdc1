// Reading a folder off the main thread: one detached "tw-list-folder" thread per listing sends
// entries (64 first, then 512 at a time) through a bounded channel; a task on the main context
// hands them on in batches paced by how long each hand-over takes.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

using ListingResult = std::expected<void, ActionError>;

struct ListingBatch {
  std::vector<Entry> entries;
};
struct ListingEnd {};
using ListingMessage = std::variant<ListingBatch, ListingEnd, ActionError>;

inline constexpr std::size_t kFirstChunk = 64;
inline constexpr std::size_t kLaterChunk = 512;
// Messages the channel holds before the listing thread waits for the consumer: a consumer that
// falls behind holds back the thread instead of letting a huge folder pile up in memory.
inline constexpr std::size_t kListingChannelCapacity = 8;

class ListingChannel {
 public:
  explicit ListingChannel(std::size_t capacity = kListingChannelCapacity) : capacity_(capacity) {}

  // False, and the message dropped, once the consumer's end is gone. Waits while full.
  bool send(ListingMessage message);
  // The first queued message, or nothing; with nothing, `waker` runs once a message arrives.
  std::optional<ListingMessage> take(std::function<void()> waker);
  void close();
  [[nodiscard]] bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable space_;
  std::deque<ListingMessage> queue_;
  std::function<void()> waker_;
  std::size_t capacity_;
  bool closed_ = false;
};

// The consumer's end of one listing; dropping it ends the listing.
class ListingHandle {
 public:
  ListingHandle(std::shared_ptr<ListingChannel> channel, GCancellable* cancellable);
  ListingHandle(ListingHandle&& other) noexcept
      : channel_(std::move(other.channel_)), cancellable_(std::exchange(other.cancellable_, nullptr)) {}
  ListingHandle& operator=(ListingHandle&&) noexcept;
  ListingHandle(const ListingHandle&) = delete;
  ListingHandle& operator=(const ListingHandle&) = delete;
  ~ListingHandle();

  [[nodiscard]] ListingChannel& channel() const { return *channel_; }
  [[nodiscard]] GCancellable* cancellable() const { return cancellable_; }

 private:
  void drop() noexcept;
  std::shared_ptr<ListingChannel> channel_;
  GCancellable* cancellable_ = nullptr;
};

[[nodiscard]] std::expected<ListingHandle, ActionError> spawn_folder_listing(std::string_view address);
// The listing thread's body, for callers that already run off the main thread.
void run_folder_listing(std::string_view address, ListingChannel& channel, GCancellable* cancellable);

// Gathers chunks on the main context and hands them on at an adaptive pace.
class BatchSink {
 public:
  using Delivery = std::function<void(std::vector<Entry>)>;
  BatchSink(std::string address, Delivery delivery)
      : address_(std::move(address)), delivery_(std::move(delivery)) {}

  // `now` in monotonic microseconds (g_get_monotonic_time).
  bool push(std::vector<Entry> chunk, std::int64_t now);
  void finish();
  [[nodiscard]] std::int64_t interval_us() const { return interval_us_; }
  [[nodiscard]] std::size_t pending() const { return pending_count_; }

  static constexpr std::int64_t kMinimumIntervalUs = 250'000;

 private:
  void hand_over();
  std::string address_;
  Delivery delivery_;
  // Held as they came and joined once per hand-over: an entry is large, and a growing vector
  // would move each one several times.
  std::vector<std::vector<Entry>> pending_;
  std::size_t pending_count_ = 0;
  std::int64_t interval_us_ = kMinimumIntervalUs;
  std::optional<std::int64_t> last_hand_over_;
  bool smb_checked_ = false;
  bool smb_ = false;
};

// The consumer task on the main context: batches go to `deliver` through a BatchSink, then
// `finish` runs once with the result. Destroying the task drops the listing at once; nothing
// runs after that.
class ListingTask {
 public:
  using Finish = std::move_only_function<void(ListingResult)>;
  [[nodiscard]] static std::unique_ptr<ListingTask> start(std::string address,
                                                          BatchSink::Delivery deliver,
                                                          Finish finish);
  ~ListingTask();
  ListingTask(const ListingTask&) = delete;
  ListingTask& operator=(const ListingTask&) = delete;

  struct State;

 private:
  explicit ListingTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Rewrites the start of the entry's addresses to the letter case of the listed SMB folder.
void adopt_listing_case(Entry& entry, std::string_view listed_address);

// Bounded synchronous reads for callers already off the main thread.
struct EntryList {
  std::vector<Entry> entries;
  bool more = false;
};
class GioEntrySource {
 public:
  [[nodiscard]] static std::expected<EntryList, ActionError> list(std::string_view address,
                                                                  std::size_t limit,
                                                                  GCancellable* cancellable);
  [[nodiscard]] static std::expected<Entry, ActionError> query(std::string_view address,
                                                               GCancellable* cancellable);
};

}  // namespace tw
