// Runs blocking thumbnail work on GLib's worker pool and hands its result back to the calling
// thread's main context. The work owns its inputs; `done` always runs, once.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>

#include "tw-core/base/handoff.hpp"

namespace tw {

template <class R>
void run_worker(GCancellable* cancellable, std::move_only_function<R(GCancellable*)> work,
                std::move_only_function<void(R)> done) {
  struct Job {
    std::move_only_function<R(GCancellable*)> work;
    std::move_only_function<void(R)> done;
    std::optional<R> result;
  };
  auto* job = new Job{std::move(work), std::move(done), std::nullopt};
  GTask* task = task_new(nullptr, cancellable, [](GObject*, GAsyncResult*, gpointer data) {
    std::unique_ptr<Job> j(static_cast<Job*>(data));
    j->done(std::move(*j->result));
  }, job);
  g_task_set_task_data(task, job, nullptr);
  task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable* c) {
    auto* j = static_cast<Job*>(data);
    j->result.emplace(j->work(c));
    j->work = nullptr;  // its captures go on the worker
    task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
