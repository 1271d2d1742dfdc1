/*
 * Runs update checks and installations on GLib worker threads and starts the updated program. Each
 * request becomes a heap job whose work() runs in the pool and stores its result, and whose
 * finish() then passes that result to the caller on the context that made the request.
 * Installation steps take a separate route, posted one by one to that same context while work() is
 * still running.
 */
#include "tw-app/update/service.hpp"

#include <unistd.h>

#include <optional>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"

namespace tw {

namespace {

// Takes ownership of `job`, which is deleted with the task. work() and finish() never overlap,
// since the callback follows the task's return, so the job's fields need no lock.
template <typename Job>
void run_in_pool(const char* name, Job* job) {
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        static_cast<Job*>(g_task_get_task_data(G_TASK(result)))->finish();
      },
      nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_set_name(task, name);
  g_task_run_in_thread(task, +[](GTask* self, gpointer, gpointer data, GCancellable*) {
    static_cast<Job*>(data)->work();
    g_task_return_boolean(self, TRUE);
  });
  g_object_unref(task);
}

struct CheckJob {
  std::shared_ptr<UpdateWorker> worker;
  std::move_only_function<void(std::expected<CheckOutcome, UpdateError>)> done;
  std::optional<std::expected<CheckOutcome, UpdateError>> outcome;
  void work() { outcome = worker->check(nullptr); }
  // An empty outcome is reported as unreachable, so `done` gets an answer in either case.
  void finish() {
    done(outcome ? std::move(*outcome) : std::unexpected(UpdateError::of(UpdateError::Kind::Unreachable)));
  }
};

// Owns one reference each to the context and the cancellable, released in the destructor.
// `progress` is shared because each posted step needs its own copy of the handle, and a move-only
// function cannot be copied.
struct InstallJob {
  std::shared_ptr<UpdateWorker> worker;
  Version version;
  std::filesystem::path executable;
  GMainContext* context;
  std::shared_ptr<std::move_only_function<void(InstallProgress)>> progress;
  std::move_only_function<void(std::expected<void, UpdateError>, std::expected<RuntimeIdentity, IoError>)> done;
  std::optional<std::expected<void, UpdateError>> result;
  std::optional<std::expected<RuntimeIdentity, IoError>> installed;
  GCancellable* cancellable;
  ~InstallJob() {
    g_main_context_unref(context);
    g_object_unref(cancellable);
  }
  void work() {
    auto forward = [this](const InstallProgress& step) {
      // The step is captured by value: the reference belongs to the worker's call and may be gone
      // when the main context gets to it.
      post_to_context(context, [progress = progress, step] { (*progress)(step); });
    };
    result = worker->install(version, false, forward, cancellable);
    // Must follow install(), so that it describes the file the installation left behind, whatever
    // the result was.
    installed = RuntimeIdentity::of_file(executable, builtin_version().text());
  }
  void finish() {
    // Progress posted before the end runs first: it was queued earlier on the same context.
    done(result ? std::move(*result) : std::unexpected(UpdateError::install_failed({})),
         installed ? std::move(*installed) : std::unexpected(IoError::of_kind(IoErrorKind::Other)));
  }
};

}  // namespace

std::expected<void, UpdateError> spawn_restart(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(UpdateError::io({}, IoError::of_kind(IoErrorKind::InvalidInput)));
  // The new program keeps our standard streams and gets a session of its own, so it outlives
  // this process and whatever ends this one's session.
  const Ref<GSubprocessLauncher> launcher = adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  // The setup function runs in the child between fork and exec, so setsid() affects the new
  // program and not this one.
  g_subprocess_launcher_set_child_setup(launcher.get(), +[](gpointer) { setsid(); }, nullptr, nullptr);
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error);
  if (child == nullptr) {
    UpdateError failed = UpdateError::from_spawn_error(argv.front(), error);
    g_error_free(error);
    return std::unexpected(std::move(failed));
  }
  // Dropping the reference does not end the child; it only means that nobody here waits for it.
  g_object_unref(child);
  return {};
}

ServiceState service_state_after_install(const std::expected<RuntimeIdentity, IoError>& installed,
                                         const RuntimeIdentity& running) {
  // Version, build and protocol must all match. The same version with a different build needs a
  // restart, and so does a program whose identity could not be read.
  if (installed && installed->version == running.version && installed->build == running.build &&
      installed->protocol == running.protocol)
    return ServiceState::Idle;
  return ServiceState::RestartRequired;
}

void run_update_check(std::shared_ptr<UpdateWorker> worker,
                      std::move_only_function<void(std::expected<CheckOutcome, UpdateError>)> done) {
  run_in_pool("tw-update-check", new CheckJob{std::move(worker), std::move(done), std::nullopt});
}

void run_update_install(std::shared_ptr<UpdateWorker> worker, Version version, std::filesystem::path executable,
                        GCancellable* cancellable, std::move_only_function<void(InstallProgress)> progress,
                        std::move_only_function<void(std::expected<void, UpdateError>,
                                                     std::expected<RuntimeIdentity, IoError>)>
                            done) {
  // The default context is taken here, on the caller's thread, because the worker has a different
  // one. `cancellable` must not be null, as a reference to it is taken.
  run_in_pool("tw-update-install",
              new InstallJob{std::move(worker), version, std::move(executable), g_main_context_ref_thread_default(),
                             std::make_shared<std::move_only_function<void(InstallProgress)>>(std::move(progress)),
                             std::move(done), std::nullopt, std::nullopt,
                             G_CANCELLABLE(g_object_ref(cancellable))});
}

}  // namespace tw
