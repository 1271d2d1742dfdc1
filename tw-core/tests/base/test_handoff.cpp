// The worker-pool and main-context hand-offs: what one side wrote before the hand-off is what
// the other reads, the reply gets its own data, and the task's data is freed once. Under the
// ThreadSanitizer build these also show that the hand-offs are marked (an unmarked one is
// reported as a race on the task's data).
#include "tw-core/base/handoff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "tw-core/base/main_context.hpp"

namespace tw {
namespace {

struct Round {
  int value = 0;
  std::atomic<int>* freed;
};

TEST(HandOff, TaskDataCrossesToTheWorkerAndBack) {
  constexpr int kTasks = 16;
  std::atomic<int> freed{0};
  std::vector<int> replies;
  for (int i = 0; i < kTasks; ++i) {
    GTask* task = task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
      auto* seen = static_cast<std::vector<int>*>(data);
      auto* round = static_cast<Round*>(g_task_get_task_data(G_TASK(result)));
      // The worker's write and its answer both arrive.
      if (g_task_propagate_boolean(G_TASK(result), nullptr)) seen->push_back(round->value);
    }, &replies);
    auto* round = new Round{i * 10, &freed};
    g_task_set_task_data(task, round, +[](gpointer data) {
      auto* r = static_cast<Round*>(data);
      r->freed->fetch_add(1);
      delete r;
    });
    task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* r = static_cast<Round*>(data);
      r->value += 1;
      task_return_boolean(t, r->value % 10 == 1);
    });
    g_object_unref(task);
  }
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while ((replies.size() < kTasks || freed.load() < kTasks) && g_get_monotonic_time() < end)
    g_main_context_iteration(nullptr, FALSE);
  ASSERT_EQ(replies.size(), std::size_t(kTasks));
  std::ranges::sort(replies);
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(replies[i], i * 10 + 1);
  EXPECT_EQ(freed.load(), kTasks);
}

TEST(HandOff, WorkPostedFromAThreadRunsOnTheContextWithWhatThePosterWrote) {
  std::vector<int> got;
  GThread* thread = g_thread_new("tw-test-post", +[](gpointer data) -> gpointer {
    auto* into = static_cast<std::vector<int>*>(data);
    for (int i = 0; i < 32; ++i) {
      auto* made = new std::vector<int>(100, i);
      post_to_context(nullptr, [made, into] {
        into->push_back((*made)[99]);
        delete made;
      });
    }
    return nullptr;
  }, &got);
  // Joined only afterwards: the posts themselves must carry what the thread wrote.
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (got.size() < 32 && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  g_thread_join(thread);
  ASSERT_EQ(got.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(got[i], i);
}

}  // namespace
}  // namespace tw
