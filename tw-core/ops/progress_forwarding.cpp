/*
 * Turns raw worker updates into totals for the whole operation and hands them on at a bounded
 * rate. Each adapter returns a callback that first folds the update into its ProgressState and
 * only then asks the throttle, so a dropped update still counts in the totals. What passes goes
 * into a ProgressSlot, or for undo steps straight into one shared callback. State, throttle,
 * weights, slot and shared callback each have their own mutex, since updates may arrive on a
 * different thread from the one that takes them.
 */
#include "tw-core/ops/progress_forwarding.hpp"

#include <algorithm>
#include <limits>

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrequentGap = std::chrono::milliseconds(80);

// Stops at the largest value instead of wrapping, so a huge byte count cannot make a total jump
// back to near zero.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

void fold(ProgressState& state, WorkerProgress& update) {
  std::lock_guard lock(state.mutex);
  if (update.counts) {
    ItemByteCounts& counts = *update.counts;
    if (counts.item_bytes == 0) state.current_item_bytes = 0;
    if (counts.item_finished) ++state.finished_items;
    // Workers report bytes per item, so only the growth is added: reports of 100 and then 250 add
    // 100 and 150. A lower report moves the item's mark back but never lowers the running total.
    if (counts.item_bytes > state.current_item_bytes)
      state.running_total =
          saturating_add(state.running_total, counts.item_bytes - state.current_item_bytes);
    state.current_item_bytes = counts.item_bytes;
    counts.running_total = state.running_total;
    counts.operation_total = state.operation_bytes;
  }
  // With a known item total, the worker's own position is replaced by one for the whole operation.
  // For a total of 10 with 4 items finished, position 2 of 3 becomes 4, while 3 of 3 becomes 10.
  if (state.item_total) {
    const std::uint64_t total = *state.item_total;
    if (update.position) {
      const bool below_own = update.item_total && *update.position < *update.item_total;
      update.position = below_own ? std::min(total, state.finished_items) : total;
    } else if (update.counts) {
      // Counts without a position give one less than the finished items, held at 0 before the
      // first has finished: 4 finished gives 3.
      update.position = std::min(total, state.finished_items > 0 ? state.finished_items - 1 : 0);
    }
    update.item_total = total;
  }
}

// Whether the update passes; a frequent one that passes is the new mark.
class Throttle {
 public:
  explicit Throttle(ProgressClock clock) : clock_(std::move(clock)) {}
  bool pass(const WorkerProgress& update) {
    if (!update.frequent) return true;
    const Clock::time_point now = clock_ ? clock_() : Clock::now();
    std::lock_guard lock(mutex_);
    // The gap is measured from the last frequent update that passed, not from a dropped one. After
    // one at 0 ms, 50 ms is dropped and 80 ms passes. A fraction of 1.0 passes at once, so the end
    // is not lost.
    if (last_ && now - *last_ < kFrequentGap && update.fraction < 1.0) return false;
    last_ = now;
    return true;
  }

 private:
  ProgressClock clock_;
  std::mutex mutex_;
  std::optional<Clock::time_point> last_;
};

}  // namespace

void ProgressSlot::merge(WorkerProgress update) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    if (update.frequent) {
      frequent_ = std::move(update);
    } else {
      // A regular update without counts keeps the newest counts the window has not seen.
      if (!update.counts) {
        // A waiting frequent update arrived after the waiting regular one, so its counts are newer
        // and are tried first.
        if (frequent_ && frequent_->counts)
          update.counts = frequent_->counts;
        else if (regular_)
          update.counts = regular_->counts;
      }
      regular_ = std::move(update);
      // The pending frequent update is older than this regular one; left in place, the taker would
      // see it as news.
      frequent_.reset();
    }
  }
  // Called after the lock is released, so a waker that calls take() at once does not deadlock.
  if (waker_) waker_();
}

void ProgressSlot::finish() {
  {
    std::lock_guard lock(mutex_);
    // The exchange makes repeated calls harmless: only the first one wakes the taker.
    if (std::exchange(finished_, true)) return;
  }
  if (waker_) waker_();
}

ProgressRecords ProgressSlot::take() {
  std::lock_guard lock(mutex_);
  ProgressRecords taken{std::move(regular_), std::move(frequent_), finished_};
  // A moved-from optional still holds a value, so both need an explicit reset or the next take
  // would return hollow updates.
  regular_.reset();
  frequent_.reset();
  // Updates still pending at the end are discarded. The marker itself stays set, so later takes
  // report it as well.
  if (taken.finished) {
    taken.regular.reset();
    taken.frequent.reset();
  }
  return taken;
}

void forward_progress(ProgressSlot& slot, WorkerProgress update) { slot.merge(std::move(update)); }

void forward_progress_once(std::shared_ptr<ProgressSlot> slot, WorkerProgress update) {
  if (slot) forward_progress(*slot, std::move(update));
}

WorkerProgressCallback context_progress_adapter(std::shared_ptr<ProgressState> state,
                                                std::shared_ptr<ProgressSlot> slot,
                                                ProgressClock clock) {
  auto throttle = std::make_shared<Throttle>(std::move(clock));
  return [state = std::move(state), slot = std::move(slot), throttle](WorkerProgress update) {
    fold(*state, update);
    if (!throttle->pass(update)) return;
    forward_progress(*slot, std::move(update));
  };
}

WorkerProgressCallback suboperation_progress_adapter(std::shared_ptr<ProgressState> state,
                                                     std::shared_ptr<PartWeights> weights,
                                                     std::shared_ptr<ProgressSlot> slot,
                                                     bool clear_position, ProgressClock clock) {
  auto throttle = std::make_shared<Throttle>(std::move(clock));
  return [state = std::move(state), weights = std::move(weights), slot = std::move(slot),
          throttle, clear_position](WorkerProgress update) {
    fold(*state, update);
    if (!throttle->pass(update)) return;
    {
      std::lock_guard lock(weights->mutex);
      if (update.counts) {
        // The folded total covers this part only, so the bytes of finished parts are added on top:
        // 500 finished and 200 here shows 700.
        weights->current_bytes = update.counts->running_total;
        update.counts->running_total =
            saturating_add(weights->finished_bytes, weights->current_bytes);
      } else if (!update.frequent && update.fraction >= 1.0) {
        // A regular update at 1.0 without counts closes the part's bytes: 500 and 200 become 700
        // and 0. Repeating it adds nothing.
        weights->finished_bytes = saturating_add(weights->finished_bytes, weights->current_bytes);
        weights->current_bytes = 0;
      }
    }
    if (!update.frequent) {
      std::lock_guard lock(weights->mutex);
      const double part = std::clamp(update.fraction, 0.0, 1.0);
      const double total = weights->total > 0.0 ? weights->total : 1.0;
      // Maps the part's fraction onto the whole: finished 0.5, current 0.25, total 1 and a part at
      // 0.4 give 0.6. A total that is not positive counts as 1 to avoid a division by zero.
      update.fraction = std::min(1.0, (weights->finished + weights->current * part) / total);
    }
    if (clear_position) {
      update.position.reset();
      update.item_total.reset();
    }
    forward_progress(*slot, std::move(update));
  };
}

WorkerProgressCallback step_progress_adapter(std::shared_ptr<ProgressState> state,
                                             std::shared_ptr<SharedProgressCallback> shared,
                                             ProgressClock clock) {
  auto throttle = std::make_shared<Throttle>(std::move(clock));
  return [state = std::move(state), shared = std::move(shared), throttle](WorkerProgress update) {
    fold(*state, update);
    if (!throttle->pass(update)) return;
    // The lock is held during the call, so steps report one at a time. The callback must not
    // report through the same shared object, as the mutex is not recursive.
    std::lock_guard lock(shared->mutex);
    if (shared->poisoned || !shared->callback) return;
    try {
      shared->callback(std::move(update));
    } catch (...) {
      // The exception ends here and does not reach the worker, so failing progress display does
      // not abort the undo.
      shared->poisoned = true;
    }
  };
}

OperationContext step_context(const OperationContext& context,
                              std::shared_ptr<SharedProgressCallback> shared) {
  OperationContext step = context.clone();
  // A fresh state starts this step's totals at zero. It must be set before the adapter is built,
  // because the adapter captures this same state.
  step.progress_state = std::make_shared<ProgressState>();
  step.progress = std::make_shared<const WorkerProgressCallback>(
      step_progress_adapter(step.progress_state, std::move(shared)));
  return step;
}

}  // namespace tw
