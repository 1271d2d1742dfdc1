// Blocking integration work (outside programs' files, process tables) run on GLib's worker pool,
// its value handed back on the main context that started it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <utility>

#include "tw-core/base/main_context.hpp"

namespace tw {

template <typename T>
void run_integration_job(std::move_only_function<T()> work, std::move_only_function<void(T)> done) {
  struct Job {
    std::move_only_function<T()> work;
    std::move_only_function<void(T)> done;
    GMainContext* context;
    ~Job() { g_main_context_unref(context); }
  };
  auto* job = new Job{std::move(work), std::move(done), g_main_context_ref_thread_default()};
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    post_to_context(job->context, [value = job->work(), done = std::move(job->done)]() mutable {
      if (done) done(std::move(value));
    });
  });
  g_object_unref(task);
}

}  // namespace tw
