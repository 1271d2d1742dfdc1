// The path of a worker's progress to the main context: adapters fold each update into the
// operation's running totals and throttle frequent ones to one per 80 ms; a slot keeps only the
// newest regular and the newest frequent update for the main context to take.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/worker_progress.hpp"

namespace tw {

// What the main context takes out of a slot in one cycle.
struct ProgressRecords {
  std::optional<WorkerProgress> regular;
  std::optional<WorkerProgress> frequent;
  // The sending side has finished: the taker applies nothing and stops.
  bool finished = false;
};

class ProgressSlot {
 public:
  // Called after each update, outside the slot's lock: wakes the task that waits on the main
  // context.
  explicit ProgressSlot(std::function<void()> waker = {}) : waker_(std::move(waker)) {}
  // Ignored once the slot is finished.
  void merge(WorkerProgress update);
  // Marks the sending side finished (a late report from a worker still winding down is then
  // dropped) and wakes the taker once so that it can stop.
  void finish();
  // The pending regular and frequent updates and the finished marker, leaving the slot empty.
  [[nodiscard]] ProgressRecords take();

 private:
  std::mutex mutex_;
  std::optional<WorkerProgress> regular_;
  std::optional<WorkerProgress> frequent_;
  bool finished_ = false;
  std::function<void()> waker_;
};

void forward_progress(ProgressSlot& slot, WorkerProgress update);
// Holds its own reference to the slot for this one update.
void forward_progress_once(std::shared_ptr<ProgressSlot> slot, WorkerProgress update);

using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

// The weights of the parts of one larger operation, shared by the parts.
struct PartWeights {
  std::mutex mutex;
  double finished = 0.0;  // weight of the parts done
  double current = 0.0;   // weight of the part running
  double total = 1.0;
  // Bytes of the parts done and of the running part.
  std::uint64_t finished_bytes = 0;
  std::uint64_t current_bytes = 0;
};

// The progress callback of a worker's operation context.
[[nodiscard]] WorkerProgressCallback context_progress_adapter(std::shared_ptr<ProgressState> state,
                                                              std::shared_ptr<ProgressSlot> slot,
                                                              ProgressClock clock = {});
// One part of a larger operation: bytes and fractions count for the whole operation.
// `clear_position` drops the part's own item position and count marker.
[[nodiscard]] WorkerProgressCallback suboperation_progress_adapter(
    std::shared_ptr<ProgressState> state, std::shared_ptr<PartWeights> weights,
    std::shared_ptr<ProgressSlot> slot, bool clear_position = false, ProgressClock clock = {});

// The one progress callback of a whole Undo, shared by its steps. A callback that failed while
// it held the lock poisons it: later updates are dropped.
struct SharedProgressCallback {
  std::mutex mutex;
  bool poisoned = false;
  WorkerProgressCallback callback;
};
[[nodiscard]] WorkerProgressCallback step_progress_adapter(
    std::shared_ptr<ProgressState> state, std::shared_ptr<SharedProgressCallback> shared,
    ProgressClock clock = {});

// The context of one undo step: the operation's cancellable, questions, options and write guard
// with running totals of its own, reporting through the Undo's one shared callback.
[[nodiscard]] OperationContext step_context(const OperationContext& context,
                                            std::shared_ptr<SharedProgressCallback> shared);

}  // namespace tw
