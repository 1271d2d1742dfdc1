// Worker progress on its way to the main context: folding into the run's totals, the 80 ms
// throttle of frequent updates, the slot that keeps the newest, and parts of larger operations.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tw-core/ops/progress_forwarding.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock the test moves by hand.
struct HandClock {
  // Starting an hour past the epoch keeps the first reading well away from a default-constructed
  // time point.
  Clock::time_point now = Clock::time_point{} + 1h;
  // The returned function reads `now` through `this` at each call, so an adapter sees a later
  // change to the field. The HandClock has to outlive every adapter that holds its source.
  ProgressClock source() {
    return [this] { return now; };
  }
};

// Sets the item's bytes and leaves the two totals blank, for the adapter to fill from its state.
WorkerProgress frequent(double fraction, std::uint64_t bytes = 1) {
  WorkerProgress update;
  update.frequent = true;
  update.fraction = fraction;
  update.counts = ItemByteCounts{bytes, 0, std::nullopt, false};
  return update;
}

// Every update the adapter lets through, in order.
struct Collected {
  std::shared_ptr<SharedProgressCallback> shared = std::make_shared<SharedProgressCallback>();
  std::vector<WorkerProgress> seen;
  Collected() {
    // The callback holds this object's address, so a Collected must stay where it was built for as
    // long as an adapter may call it.
    shared->callback = [this](WorkerProgress update) { seen.push_back(std::move(update)); };
  }
};

// The times count from the first update. 0.1 passes at 0 ms, and 0.4 passes at 80, exactly one
// interval later. 0.5 at 159 is 79 ms after that and is held back. The finished update at 159 and
// the regular one at 160 pass regardless. 0.6 at 161 is 81 ms after 0.4 yet is refused, so one of
// those two passes must have restarted the interval.
TEST(ProgressThrottle, FrequentUpdatesPassOncePer80MsAndFinishedOnesAlways) {
  HandClock clock;
  Collected out;
  auto adapter = step_progress_adapter(std::make_shared<ProgressState>(), out.shared, clock.source());
  const struct {
    std::chrono::milliseconds after;
    WorkerProgress update;
    bool passes;
  } steps[] = {
      {0ms, frequent(0.1), true},    {10ms, frequent(0.2), false}, {60ms, frequent(0.3), false},
      {10ms, frequent(0.4), true},   {79ms, frequent(0.5), false}, {0ms, frequent(1.0), true},
      {1ms, WorkerProgress{}, true}, {1ms, frequent(0.6), false},  {80ms, frequent(0.7), true},
  };
  std::vector<double> expected;
  for (const auto& s : steps) {
    // The clock moves before the call, so `after` is the gap since the previous step, whether or
    // not that step passed.
    clock.now += s.after;
    adapter(s.update);
    if (s.passes) expected.push_back(s.update.fraction);
  }
  std::vector<double> got;
  for (const auto& u : out.seen) got.push_back(u.fraction);
  EXPECT_EQ(got, expected);
}

// The state holds what is known of the whole run, 3 items and 300 bytes, while each update speaks
// of its own item. The adapter has to turn the second into the first.
TEST(ProgressFolding, BytesAndPositionsCountForTheWholeRun) {
  auto state = std::make_shared<ProgressState>();
  state->item_total = 3;
  state->operation_bytes = 300;
  Collected out;
  // The default clock will do here: none of these updates is frequent, so the throttle does not
  // apply.
  auto adapter = step_progress_adapter(state, out.shared);
  const auto counts = [](std::uint64_t bytes, bool finished) {
    WorkerProgress update;
    update.counts = ItemByteCounts{bytes, 0, std::nullopt, finished};
    return update;
  };
  adapter(counts(40, false));
  adapter(counts(100, true));
  adapter(counts(0, false));  // the next item starts
  adapter(counts(30, false));
  // These two updates count 5 items of their own against the run's 3, so the expected positions
  // show which total was used.
  WorkerProgress positioned;
  positioned.position = 0;
  positioned.item_total = 5;
  adapter(positioned);
  WorkerProgress at_end;
  at_end.position = 5;
  at_end.item_total = 5;
  adapter(at_end);
  ASSERT_EQ(out.seen.size(), 6U);
  // The finished item's 100 bytes become the base for what follows: the next item adds 0 and then
  // 30, giving 100 and 130. The earlier 40 belongs to the same item as the 100 and is not added
  // twice.
  const std::uint64_t running[] = {40, 100, 100, 130};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(out.seen[i].counts);
    EXPECT_EQ(out.seen[i].counts->running_total, running[i]) << i;
    EXPECT_EQ(out.seen[i].counts->operation_total, 300U);
    EXPECT_EQ(out.seen[i].item_total, 3U);
  }
  EXPECT_EQ(out.seen[0].position, 0U) << "nothing finished yet";
  EXPECT_EQ(out.seen[3].position, 0U) << "one item finished: the second is at position 0 + 1 - 1";
  EXPECT_EQ(out.seen[4].position, 1U) << "below its own total: the finished items";
  EXPECT_EQ(out.seen[5].position, 3U) << "at its own total: the operation's total";
}

// The slot keeps one regular and one frequent update. A newer one replaces the pending one of its
// sort, and take() empties both.
TEST(ProgressSlotTest, KeepsTheNewestOfEachSortAndCarriesCountsOver) {
  int wakes = 0;
  ProgressSlot slot([&] { ++wakes; });
  forward_progress(slot, frequent(0.2, 10));
  forward_progress(slot, frequent(0.3, 20));
  auto [regular, fast, finished] = slot.take();
  EXPECT_FALSE(regular);
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->counts->item_bytes, 20U);

  forward_progress(slot, frequent(0.4, 30));
  WorkerProgress caption;
  caption.caption = "Deleting";
  // This update brings no counts of its own. Clearing the frequent one without copying its 30
  // bytes over would lose the newest byte count.
  forward_progress(slot, caption);
  auto [second, none, still_running] = slot.take();
  EXPECT_FALSE(still_running);
  EXPECT_FALSE(none) << "a regular update clears the pending frequent one";
  ASSERT_TRUE(second && second->counts);
  EXPECT_EQ(second->counts->item_bytes, 30U) << "it shows the frequent one's counts";
  EXPECT_EQ(second->caption, "Deleting");
  // Each of the four reports wakes the taker, including those that merely replace a pending one.
  EXPECT_EQ(wakes, 4);
}

// The end of an operation: what is pending when it ends and whatever a worker still winding
// down reports afterwards is never shown.
TEST(ProgressSlotTest, AFinishedSlotGivesNothingMoreAndWakesItsTakerOnce) {
  int wakes = 0;
  ProgressSlot slot([&] { ++wakes; });
  forward_progress(slot, frequent(0.5, 10));
  WorkerProgress caption;
  caption.caption = "Copying";
  forward_progress(slot, caption);
  // Two reports made two wakes, and finish() makes the third although it also drops the pending
  // caption.
  slot.finish();
  EXPECT_EQ(wakes, 3) << "the taker is woken to see the marker";
  auto [regular, fast, finished] = slot.take();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(regular) << "records pending at the end are dropped";
  EXPECT_FALSE(fast);

  forward_progress(slot, frequent(0.9, 40));
  slot.finish();
  EXPECT_EQ(wakes, 3) << "a late report and a second finish wake nobody";
  // The finished marker is not used up by a take, so a taker that looks again still learns that
  // the operation is over.
  auto [late, late_fast, still_finished] = slot.take();
  EXPECT_TRUE(still_finished);
  EXPECT_FALSE(late);
  EXPECT_FALSE(late_fast);
}

// Several parts share one PartWeights and one slot, while each part's adapter has its own
// ProgressState.
TEST(ProgressParts, WeightsMakeTheWholeOperationsFraction) {
  auto slot = std::make_shared<ProgressSlot>();
  auto weights = std::make_shared<PartWeights>();
  {
    // The braces release the mutex before the adapter, which uses the same weights, is called on
    // this thread.
    std::lock_guard lock(weights->mutex);
    weights->finished = 2;  // parts of weight 1 and 1 are done
    weights->current = 2;
    weights->total = 4;
  }
  auto adapter =
      suboperation_progress_adapter(std::make_shared<ProgressState>(), weights, slot, true);
  WorkerProgress half;
  half.fraction = 0.5;
  half.position = 1;
  half.item_total = 2;
  adapter(half);
  auto [regular, fast, finished] = slot->take();
  ASSERT_TRUE(regular);
  // Two of four weight units are done and half of the current part's two is added: (2 + 0.5 * 2) /
  // 4 = 0.75.
  EXPECT_DOUBLE_EQ(regular->fraction, 0.75);
  EXPECT_FALSE(regular->position) << "this part's own position is cleared";

  // Bytes of a finished part stay counted when the next part, with its own state, starts.
  auto first = suboperation_progress_adapter(std::make_shared<ProgressState>(), weights, slot);
  WorkerProgress bytes;
  bytes.counts = ItemByteCounts{50, 0, std::nullopt, false};
  first(bytes);
  WorkerProgress done;
  done.fraction = 1.0;
  first(done);
  // This adapter starts with an empty ProgressState, so the first part's 50 bytes can reach it
  // only through the weights or slot the two share. With its own 30 the total is 80.
  auto second = suboperation_progress_adapter(std::make_shared<ProgressState>(), weights, slot);
  bytes.counts = ItemByteCounts{30, 0, std::nullopt, false};
  second(bytes);
  auto [after, unused, finished_after] = slot->take();
  ASSERT_TRUE(after && after->counts);
  EXPECT_EQ(after->counts->running_total, 80U);
}

// The poisoned flag sits in the shared callback, so a throw seen by one adapter also silences the
// other, which has its own state. The exception must not escape the adapter, or a worker would
// fail over a display problem.
TEST(ProgressSteps, AFailingCallbackPoisonsTheSharedOne) {
  auto shared = std::make_shared<SharedProgressCallback>();
  int calls = 0;
  shared->callback = [&](WorkerProgress) {
    ++calls;
    throw std::runtime_error("window gone");
  };
  auto first = step_progress_adapter(std::make_shared<ProgressState>(), shared);
  auto second = step_progress_adapter(std::make_shared<ProgressState>(), shared);
  first(WorkerProgress{});
  second(WorkerProgress{});
  first(WorkerProgress{});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(shared->poisoned);
}

// A step's context keeps the operation's failure question and cancellation but gets a fresh
// ProgressState, so the bytes of one step do not leak into the next.
TEST(ProgressSteps, AStepContextSharesTheOperationButCountsItsOwnBytes) {
  OperationContext operation;
  operation.on_failure = std::make_shared<const OperationContext::OnFailure>(
      [](const ItemFailure&) { return kAnswerSkip; });
  Collected out;
  const OperationContext first = step_context(operation, out.shared);
  const OperationContext second = step_context(operation, out.shared);
  // Shared pointers compare by address, so this demands the very same question object and not an
  // equal copy.
  EXPECT_EQ(first.on_failure, operation.on_failure);
  EXPECT_NE(first.progress_state, operation.progress_state);
  EXPECT_NE(first.progress_state, second.progress_state);

  // Each step's bytes start from nothing; both reach the Undo's one callback.
  ASSERT_TRUE(first.progress && second.progress);
  WorkerProgress bytes;
  bytes.counts = ItemByteCounts{40, 0, std::nullopt, false};
  (*first.progress)(bytes);
  bytes.counts->item_bytes = 10;
  (*second.progress)(bytes);
  ASSERT_EQ(out.seen.size(), 2U);
  EXPECT_EQ(out.seen[0].counts->running_total, 40U);
  // With a shared state this would be 50, or 10 with the first step's progress lost.
  EXPECT_EQ(out.seen[1].counts->running_total, 10U);

  g_cancellable_cancel(operation.cancellable.get());
  EXPECT_TRUE(first.cancelled()) << "cancelling the Undo stops its steps";
}

// The transfer engine's reports as worker updates: byte reports may be dropped, item reports
// never, and a copy's last byte report finishes its item.
TEST(ProgressFromTransfer, ByteReportsAreFrequentAndItemReportsCarryTheirPlace) {
  FileProgress bytes;
  bytes.kind = 0;
  bytes.count = 7;
  bytes.total = 10;
  bytes.run_total = 100;
  bytes.name = "a.txt";
  // A count that reaches the total, 10 of 10, is what finishes the item; 7 of 10 does not.
  FileProgress last_bytes = bytes;
  last_bytes.count = 10;
  // Verifying repeats the full 10 of 10 for bytes already copied. Treating it as finished would
  // count the same item twice.
  FileProgress verifying = last_bytes;
  verifying.phase = CopyPhase::Verifying;
  FileProgress item;
  item.kind = 2;
  item.text = "Recycle: b (2/3)";
  item.name = "b";
  // The pair is the position followed by the item total, so {1, 3} becomes position 1 of 3.
  item.items = std::pair<std::uint64_t, std::uint64_t>{1, 3};
  item.fraction = 1.0 / 3;
  const struct {
    FileProgress report;
    bool frequent;
    bool counts;
    bool finished;
    std::optional<std::uint64_t> position;
  } cases[] = {
      {bytes, true, true, false, std::nullopt},
      {last_bytes, true, true, true, std::nullopt},
      {verifying, true, true, false, std::nullopt},
      {item, false, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report.count);
    const WorkerProgress update = worker_progress_from(c.report);
    EXPECT_EQ(update.frequent, c.frequent);
    ASSERT_EQ(update.counts.has_value(), c.counts);
    if (c.counts) {
      EXPECT_EQ(update.counts->item_bytes, c.report.count);
      // The report's `run_total` is the size of the whole run and lands in `operation_total`, not
      // in `running_total`.
      EXPECT_EQ(update.counts->operation_total, 100U);
      EXPECT_EQ(update.counts->item_finished, c.finished);
    }
    EXPECT_EQ(update.position, c.position);
    EXPECT_EQ(update.name, c.report.name);
  }
  EXPECT_EQ(worker_progress_from(item).caption, "Recycle: b (2/3)");
  EXPECT_EQ(worker_progress_from(item).item_total, 3U);
}

}  // namespace
}  // namespace tw
