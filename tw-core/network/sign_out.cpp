/*
 * Signs out of an SMB server step by step without blocking the calling thread. The host is first
 * entered in a registry that admits one sign-out at a time, then its mounts are unmounted one
 * after another, and last its saved sign-ins are removed on a worker thread. Each step races its
 * answer against a time limit, and whichever comes first decides. The run is passed from callback
 * to callback by shared pointer, and its callbacks and timers belong to the main context of the
 * thread that started it. Every failure ends the run at once, so credentials are removed only
 * after all unmounts succeeded.
 */
#include "tw-core/network/sign_out.hpp"

#include "tw-core/base/main_context.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

bool SignOutRegistry::insert(const std::string& host) {
  std::lock_guard lock(mutex_);
  return hosts_.insert(host).second;
}

void SignOutRegistry::remove(const std::string& host) {
  std::lock_guard lock(mutex_);
  hosts_.erase(host);
}

bool SignOutRegistry::contains(std::string_view host) const {
  std::lock_guard lock(mutex_);
  return hosts_.contains(host);
}

std::optional<std::string> smb_host_of_address(std::string_view address) {
  auto server = smb_server_of_address(address);
  if (!server || server->host.empty()) return std::nullopt;
  return server->host;
}

bool is_signing_out(const SignOutRegistry& registry, std::string_view address) {
  auto host = smb_host_of_address(address);
  // An address without an SMB host is never being signed out of.
  return host && registry.contains(*host);
}

// The checks that can fail come before anything is changed, and entering the host in the registry
// is the last of them. A refused sign-out therefore leaves the session's credentials as they were.
std::expected<std::unique_ptr<SignOutGuard>, MountError> begin_sign_out(SessionCredentials& session,
                                                                        std::shared_ptr<SignOutRegistry> registry,
                                                                        std::string_view address, bool keep_saved,
                                                                        bool busy) {
  if (busy) return std::unexpected(MountError(MountError::Kind::SignOutBlocked));
  auto normal = normalise_location(address);
  if (!normal) return std::unexpected(MountError::message_text(normal.error()));
  auto host = smb_host_of_address(*normal);
  if (!host) return std::unexpected(MountError(MountError::Kind::SignOutNeedsSmb));
  if (!registry->insert(*host)) return std::unexpected(MountError(MountError::Kind::SignOutRunning));
  auto guard = std::make_unique<SignOutGuard>(*host, std::move(registry), *normal, keep_saved);
  // Every window's kept sign-in of the host is stale from now on, under any port.
  if (session.service()) session.service()->bump_host_revision(*host);
  session.remove_host(*host);
  return guard;
}

std::vector<Ref<GMount>> server_mounts(std::span<const Ref<GMount>> mounts, std::string_view host) {
  std::vector<Ref<GMount>> found;
  for (const Ref<GMount>& mount : mounts) {
    if (!mount) continue;
    Ref<GFile> root = adopt(g_mount_get_root(mount.get()));
    char* uri = g_file_get_uri(root.get());
    const std::string address = uri != nullptr ? uri : "";
    g_free(uri);
    auto scheme = address_scheme(address);
    if (!scheme || location_scheme_kind(scheme->scheme) != SchemeKind::Smb) continue;
    // An address without a host gives an empty optional, which equals no host. The port plays no
    // part, so mounts of the same host under different ports are all found.
    if (smb_host_of_address(address) == host) found.push_back(mount);
  }
  return found;
}

namespace {

struct SignOutRun {
  SignOutRequest request;
  SignOutSteps steps;
  SignOutLimits limits;
  std::unique_ptr<SignOutGuard> guard;
  std::vector<Ref<GMount>> targets;
  // The default context of the thread that creates the run. Holding a reference keeps it usable
  // for later timers and for the worker's answer.
  GMainContext* context = g_main_context_ref_thread_default();
  ~SignOutRun() { g_main_context_unref(context); }
};

using Run = std::shared_ptr<SignOutRun>;

// Lets go of the mounts and the guard before reporting, so the finish callback does not run while
// this sign-out still holds them.
void end(const Run& run, SignOutOutcome outcome) {
  run->targets.clear();
  run->guard.reset();
  if (run->steps.finish) run->steps.finish(std::move(outcome));
}

// Whichever comes first of the answer and the limit ends the step; the other is ignored.
struct Limited {
  Run run;
  bool over = false;
  GSource* timer = nullptr;
  // Destroying the source keeps a limit from firing after its step is gone.
  ~Limited() {
    if (timer != nullptr) {
      g_source_destroy(timer);
      g_source_unref(timer);
    }
  }
};

void start_limit(const std::shared_ptr<Limited>& step, std::chrono::milliseconds limit,
                 std::function<void()> on_limit) {
  struct Timer {
    // Weak, because the step owns the timer source and the source owns this data. A strong pointer
    // would close the circle, and neither would be freed before the limit ran out.
    std::weak_ptr<Limited> step;
    std::function<void()> on_limit;
  };
  step->timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      step->timer,
      +[](gpointer data) -> gboolean {
        auto* timer = static_cast<Timer*>(data);
        if (auto held = timer->step.lock(); held && !held->over) {
          held->over = true;
          timer->on_limit();
        }
        return G_SOURCE_REMOVE;
      },
      new Timer{step, std::move(on_limit)}, +[](gpointer data) { delete static_cast<Timer*>(data); });
  g_source_attach(step->timer, step->run->context);
}

void remove_credentials(const Run& run) {
  auto step = std::make_shared<Limited>(Limited{run});
  start_limit(step, run->limits.credentials, [weak = std::weak_ptr<Limited>(step)] {
    auto held = weak.lock();
    if (!held) return;
    Run run = held->run;
    // The worker still holds the step until it answers, which may be much later. Taking the run
    // out lets it be released now instead of being kept alive by a late answer.
    held->run.reset();
    end(run, std::unexpected(MountError::credentials_not_removed({CredentialError::Kind::TimedOut, {}})));
  });
  struct Job {
    std::shared_ptr<SessionCredentials> session;
    std::string address;
    bool keep_saved;
    // A shared box around the step's pointer. The posted callback moves the pointer out, so the
    // step and its timer are released on the run's context even if the worker still holds the box.
    std::shared_ptr<std::shared_ptr<Limited>> step;
    GMainContext* context;
  };
  auto* job = new Job{run->request.session, run->guard->address(), run->guard->keep_saved(),
                      std::make_shared<std::shared_ptr<Limited>>(step), g_main_context_ref(run->context)};
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) {
    auto* job = static_cast<Job*>(data);
    g_main_context_unref(job->context);
    delete job;
  });
  g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    auto removed = forget_server_sign_ins(*job->session, job->address, job->keep_saved);
    post_to_context(job->context, [step = job->step, removed = std::move(removed)]() mutable {
      std::shared_ptr<Limited> held = std::move(*step);
      if (held->over) return;  // the limit spoke first; this answer comes too late
      held->over = true;
      Run run = std::move(held->run);
      if (!removed) return end(run, std::unexpected(MountError::credentials_not_removed(removed.error())));
      const std::string host = run->guard->host();
      end(run, host);
    });
  });
  // The task keeps a reference of its own while its thread runs.
  g_object_unref(task);
}

// Takes one mount from the end of the list and is called again from that unmount's callback, until
// the list is empty and the credentials are next. With mounts A, B and C the order is C, B, A.
void unmount_next(const Run& run) {
  if (run->targets.empty()) return remove_credentials(run);
  Ref<GMount> mount = std::move(run->targets.back());
  run->targets.pop_back();
  // One mount that cannot be unmounted ends the whole sign-out, and the remaining ones are left
  // mounted.
  if (!g_mount_can_unmount(mount.get())) return end(run, std::unexpected(MountError(MountError::Kind::ServerMountsBusy)));
  struct Unmounting : Limited {
    Ref<GMountOperation> operation;
    Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  };
  auto step = std::make_shared<Unmounting>();
  step->run = run;
  step->operation = run->steps.new_operation ? run->steps.new_operation() : adopt(g_mount_operation_new());
  start_limit(step, run->limits.unmount, [weak = std::weak_ptr<Unmounting>(step)] {
    auto held = weak.lock();
    if (!held) return;
    // The unmount callback still arrives after the cancel. It finds over already set by the timer
    // and only cleans up.
    g_cancellable_cancel(held->cancellable.get());
    end(held->run, std::unexpected(MountError(MountError::Kind::ServerMountsBusy)));
  });
  g_mount_unmount_with_operation(
      mount.get(), G_MOUNT_UNMOUNT_NONE, step->operation.get(), step->cancellable.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap-allocated pointer passed as user data, which kept the step, its
        // operation and its cancellable alive during the unmount. It is freed on each return
        // below.
        std::unique_ptr<std::shared_ptr<Unmounting>> held(static_cast<std::shared_ptr<Unmounting>*>(data));
        Unmounting& step = **held;
        GError* error = nullptr;
        const bool ok = g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error);
        // Nothing typed during an unmount is kept.
        g_mount_operation_set_password(step.operation.get(), nullptr);
        if (step.over) {
          g_clear_error(&error);
          return;
        }
        // Set before going on, so the timer, which lives as long as the step, can no longer end
        // the run.
        step.over = true;
        if (!ok) return end(step.run, std::unexpected(MountError::gio(error)));
        unmount_next(step.run);
      },
      new std::shared_ptr<Unmounting>(step));
}

}  // namespace

void run_sign_out(SignOutRequest request, SignOutSteps steps, SignOutLimits limits) {
  auto run = std::make_shared<SignOutRun>();
  run->request = std::move(request);
  run->steps = std::move(steps);
  run->limits = limits;
  // Without a session an empty one is created, so the later steps can use the pointer unchecked.
  if (!run->request.session)
    run->request.session = std::make_shared<SessionCredentials>(std::make_shared<CredentialService>());
  auto guard = begin_sign_out(*run->request.session, run->request.registry, run->request.address,
                              run->request.keep_saved, run->request.busy);
  if (!guard) {
    if (run->steps.finish) run->steps.finish(std::unexpected(guard.error()));
    return;
  }
  run->guard = std::move(*guard);
  if (run->steps.stop_loads) run->steps.stop_loads(run->guard->host());
  run->targets = server_mounts(run->request.mounts, run->guard->host());
  // Only this host's mounts are still needed. Dropping the list releases the references to all the
  // others for the rest of the run.
  run->request.mounts.clear();
  unmount_next(run);
}

}  // namespace tw
