// Blocking work of a page on GLib's worker pool, its result handed back on the main context.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <utility>

namespace tw {

// Runs `work` on a worker; `done` gets its result on the main context.
template <typename Result>
void run_on_worker(std::function<Result()> work, std::function<void(Result)> done) {
  struct Job {
    std::function<Result()> work;
    std::function<void(Result)> done;
    std::optional<Result> result;
  };
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* res, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(res)));
    if (job->result) job->done(std::move(*job->result));
  }, nullptr);
  g_task_set_task_data(task, new Job{std::move(work), std::move(done), {}}, +[](gpointer d) { delete static_cast<Job*>(d); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->result = job->work();
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
