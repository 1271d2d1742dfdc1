/*
 * Computes the running program's identity on a GLib worker thread and publishes it as the state of
 * an action. The worker writes only into the job; the task's callback then hands the result over
 * on the context that started it, where the action is updated.
 */
#include "tw-app/update/launch_guard.hpp"

#include <memory>
#include <utility>

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

using Outcome = std::expected<RuntimeIdentity, IoErrorKind>;

struct Job {
  Version version;
  std::function<void(Outcome)> done;
  std::optional<Outcome> outcome;
};

}  // namespace

void compute_runtime_identity(const Version& version, std::function<void(Outcome)> done) {
  auto* job = new Job{version, std::move(done), std::nullopt};
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* finished = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        // A job that ended without an outcome counts as a failed digest.
        finished->done(finished->outcome ? std::move(*finished->outcome) : std::unexpected(IoErrorKind::Other));
      },
      nullptr);
  // The task owns the job and frees it with its own data, after the callback has moved the outcome
  // out.
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_set_name(task, "tw-runtime-identity");
  g_task_run_in_thread(task, +[](GTask* self, gpointer, gpointer data, GCancellable*) {
    auto* running = static_cast<Job*>(data);
    running->outcome = RuntimeIdentity::current(running->version);
    g_task_return_boolean(self, TRUE);
  });
  // The task holds a reference to itself until its callback has run, so the caller's can go at
  // once.
  g_object_unref(task);
}

void publish_runtime_identity(const Version& version, std::optional<std::string> stamp, GSimpleAction* action) {
  compute_runtime_identity(version, [action = share(action), stamp = std::move(stamp)](Outcome outcome) {
    if (!outcome) return;
    g_simple_action_set_state(action.get(), g_variant_new_string(outcome->to_json(stamp).c_str()));
  });
}

}  // namespace tw
