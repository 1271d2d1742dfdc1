// Blocking archive work run as a GTask in GLib's worker pool, its result handed back on the
// caller's main context. The reply stays with the caller's thread: the task holds only the
// work and its result.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <utility>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/handoff.hpp"

namespace tw {

// `fault`, when given, is the result of work that ends without one (a program fault inside it):
// the job then still answers, and the program goes on.
template <typename Result>
void run_archive_task(Ref<GCancellable> cancellable, std::move_only_function<Result()> work,
                      std::move_only_function<void(Result)> done, std::move_only_function<Result()> fault = nullptr) {
  struct Job {
    std::move_only_function<Result()> work;
    std::move_only_function<Result()> fault;
    std::optional<Result> result;
  };
  using Reply = std::move_only_function<void(Result)>;
  GTask* task = task_new(nullptr, cancellable.get(), +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* reply = static_cast<Reply*>(data);
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    (*reply)(std::move(*job->result));
    delete reply;
  }, new Reply(std::move(done)));
  g_task_set_task_data(task, new Job{std::move(work), std::move(fault), std::nullopt},
                       +[](gpointer data) { delete static_cast<Job*>(data); });
  // The result is delivered even when the work was cancelled: it then says so itself.
  g_task_set_check_cancellable(task, FALSE);
  task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    if (job->fault) {
      try {
        job->result.emplace(job->work());
      } catch (...) {
        job->result.emplace(job->fault());
      }
    } else {
      job->result.emplace(job->work());
    }
    job->work = nullptr;
    task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
