/*
 * Keeps the application's update status in a GObject and moves it through checking, installing and
 * restarting, emitting "state-changed" each time a status is stored. A check or an installation
 * first publishes its new status, then asks with_service for the shared service, whose
 * ServiceState decides whether work starts. Results come back through callbacks that hold a
 * reference to the object and end in set_status. Two states therefore run side by side: status_ is
 * what the user reads, while the service's state refuses a second run and gives the reason file
 * changes or new windows are blocked.
 */
#include "tw-app/update/updates.hpp"

#include <new>
#include <utility>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-app/update/launch_guard.hpp"

// GObject allocates this struct as raw memory and runs no C++ constructor. The C++ object is
// therefore built by placement new inside storage when the instance is initialised, and state
// points at it. The alignas keeps the byte array fit for that object.
struct _TwUpdates {
  GObject parent_instance;
  tw::Updates* state;
  alignas(tw::Updates) unsigned char storage[sizeof(tw::Updates)];
};

G_DEFINE_FINAL_TYPE(TwUpdates, tw_updates, G_TYPE_OBJECT)

static void tw_updates_init(TwUpdates* self) { self->state = new (self->storage) tw::Updates(self); }

// The destructor must be called by hand because placement new has no matching delete. It runs
// before the parent's finalize, while the instance memory that holds the object is still there.
static void tw_updates_finalize(GObject* object) {
  TW_UPDATES(object)->state->~Updates();
  G_OBJECT_CLASS(tw_updates_parent_class)->finalize(object);
}

static void tw_updates_class_init(TwUpdatesClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_updates_finalize;
  g_signal_new("state-changed", TW_TYPE_UPDATES, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

// An incomplete installation counts only when it changed files: the running program then no longer
// matches what is on disk. With files_changed false the user can simply check again.
bool UpdateStatus::restart_state() const {
  switch (kind) {
    case UpdateStatusKind::InstallFinished:
    case UpdateStatusKind::RestartPending:
    case UpdateStatusKind::RestartFailed:
      return true;
    case UpdateStatusKind::InstallIncomplete:
      return files_changed;
    default:
      return false;
  }
}

// Tries the steps in turn, so whatever is neither downloading nor installing gets the closing
// sentence. A new step added to the variant would silently get that text too.
std::string install_progress_text(const InstallProgress& progress) {
  if (const auto* downloading = std::get_if<InstallDownloading>(&progress))
    return translate_format("Downloading Tidewell {version}…", {{"version", downloading->version.text()}});
  if (std::holds_alternative<InstallInstalling>(progress))
    return translate("Approve the system administrator prompt to install. Do not close Tidewell…");
  return translate("Update installed. Restart Tidewell to use it.");
}

std::string UpdateStatus::text() const {
  switch (kind) {
    // Idle shares the sentence of Checking, so a view opened before the first check has something
    // to show.
    case UpdateStatusKind::Idle:
    case UpdateStatusKind::Checking: return translate("Checking for updates…");
    case UpdateStatusKind::UpToDate: return translate("Tidewell is up to date.");
    case UpdateStatusKind::Available:
      return installation == Installation::DebianPackage
                 ? translate("An update is available.")
                 : translate("An update is available. Automatic installation is unavailable.");
    case UpdateStatusKind::CheckFailed: return message;
    case UpdateStatusKind::InstallRunning:
      return progress ? install_progress_text(*progress)
                      : translate("Preparing update. Approve the administrator prompt to install.");
    case UpdateStatusKind::InstallFinished:
      return translate_format("Tidewell {version} is installed. Restart to use the update.",
                              {{"version", latest.text()}});
    case UpdateStatusKind::InstallIncomplete: {
      // Both recovery sentences begin with a space because the template joins {reason} and
      // {recovery} without one.
      const std::string recovery = files_changed
                                       ? translate(" Some application files changed. Restart Tidewell before continuing.")
                                       : translate(" Check again to retry.");
      return translate_format("Update installation did not complete. {reason}{recovery}",
                              {{"reason", message}, {"recovery", recovery}});
    }
    case UpdateStatusKind::RestartPending: return translate("Restart Tidewell to finish updating.");
    case UpdateStatusKind::RestartFailed: return translate_format("Could not restart. {reason}", {{"reason", message}});
  }
  // Every enumerator returns above; this serves only a kind outside the enumeration.
  return {};
}

// Shorter than text() and empty for most kinds. Available is tested first, then everything
// restart_state() accepts shares one sentence, so a failed restart reads here like a pending one
// and its reason appears only in text().
std::optional<std::string> update_status_text(const UpdateStatus& status) {
  if (status.kind == UpdateStatusKind::Available) {
    const std::string latest = status.latest.text();
    return fill_placeholders(translate("Tidewell {latest} is available."), {{"latest", latest}});
  }
  if (status.restart_state()) return translate("Restart Tidewell to finish updating.");
  return std::nullopt;
}

Ref<TwUpdates> Updates::create() { return Ref<TwUpdates>::adopt(TW_UPDATES(g_object_new(TW_TYPE_UPDATES, nullptr))); }

Updates& Updates::of(TwUpdates* updates) { return *updates->state; }

void Updates::set_status(UpdateStatus status) {
  // Stored before the signal, so a handler that calls status() reads the new value. Handlers run
  // inside the emit call, before set_status returns.
  status_ = std::move(status);
  g_signal_emit_by_name(owner_, "state-changed");
}

void Updates::dismiss_notice(const Version& latest) {
  dismissed_notice_ = latest.text();
  g_signal_emit_by_name(owner_, "state-changed");
}

// An offer needs three things: the automatic flag, an Available status, and a latest version whose
// text differs from the dismissed one. Dismissing 1.2.0 hides the notice for 1.2.0 but not for
// 1.3.0.
std::optional<UpdateOffer> Updates::notice_offer() const {
  if (!automatic_ || status_.kind != UpdateStatusKind::Available) return std::nullopt;
  if (dismissed_notice_ && *dismissed_notice_ == status_.latest.text()) return std::nullopt;
  return UpdateOffer{status_.current, status_.latest, status_.installation};
}

void Updates::clear_notice_request() {
  // exchange reads and clears the flag in one step, so a second call finds false and emits
  // nothing. The signal depends on the flag alone, not on whether notice_offer() had something to
  // give.
  if (!std::exchange(automatic_, false)) return;
  g_signal_emit_by_name(owner_, "state-changed");
}

// Runs the callback before returning when the service exists, otherwise once the runtime identity
// has been computed. Callers must cope with both, so whatever they need later is captured by
// value.
void Updates::with_service(std::move_only_function<void(UpdateService&)> then) {
  if (service_) {
    then(*service_);
    return;
  }
  const Version version = builtin_version();
  // A lambda that captures a move_only_function directly could not be copied. Behind a shared_ptr
  // it can, and every copy calls the same function.
  auto pending = std::make_shared<std::move_only_function<void(UpdateService&)>>(std::move(then));
  compute_runtime_identity(version, [self = share(owner_), version, pending](auto identity) {
    Updates& updates = Updates::of(self.get());
    // Two first requests may both get here; the first service made stays.
    if (!updates.service_) {
      // worker_setup_ is consulted only while the service is being made; setting it afterwards has
      // no effect on the existing worker.
      UpdateWorker::Setup setup = updates.worker_setup_ ? updates.worker_setup_(version, updates.executable_path_)
                                                        : UpdateWorker::Setup{version, updates.executable_path_};
      auto service = std::make_shared<UpdateService>();
      service->worker = std::make_shared<UpdateWorker>(std::move(setup));
      // A failed identity does not stop the service: it falls back to the version alone, without a
      // build.
      service->running = identity ? *identity : RuntimeIdentity::without_build(version);
      service->executable = updates.executable_path_;
      service->restarter = &spawn_restart;
      updates.service_ = std::move(service);
    }
    (*pending)(*updates.service_);
  });
}

// Changes only the service's state. status_ stays as it was and no signal is emitted, so a caller
// that wants handlers to run must also set a status.
void Updates::put_service_state(ServiceState state) {
  if (!service_) {
    const Version version = builtin_version();
    auto service = std::make_shared<UpdateService>();
    service->worker = std::make_shared<UpdateWorker>(worker_setup_ ? worker_setup_(version, executable_path_)
                                                                   : UpdateWorker::Setup{version, executable_path_});
    // Read here rather than in the pool: only tests make the service this way.
    auto identity = RuntimeIdentity::of_file(executable_path_, version.text());
    service->running = identity ? *identity : RuntimeIdentity::without_build(version);
    service->executable = executable_path_;
    service->restarter = &spawn_restart;
    service_ = std::move(service);
  }
  service_->state = state;
}

// The interval is 86400 seconds. With checked_at 1000, a check is due at 87400 but not at 87399.
// The test now < *checked_at must come before the subtraction, which would otherwise wrap round,
// as the values are unsigned.
bool automatic_check_due(bool update_checks, std::optional<std::uint64_t> checked_at, std::uint64_t now) {
  if (!update_checks) return false;
  return !checked_at || now < *checked_at || now - *checked_at >= 86400;
}

void Updates::check_automatically(std::optional<std::string> dismissed_notice) {
  if (status_.kind != UpdateStatusKind::Idle) return;
  dismissed_notice_ = std::move(dismissed_notice);
  // Set before check() so that the flag already stands when the result arrives. check() never
  // touches it, so it lasts until clear_notice_request or set_automatic changes it.
  automatic_ = true;
  check();
}

void Updates::check() {
  // Starts from an empty status, which drops the versions and the message of the previous result.
  UpdateStatus checking;
  checking.kind = UpdateStatusKind::Checking;
  set_status(std::move(checking));
  with_service([self = share(owner_)](UpdateService& service) {
    Updates& updates = Updates::of(self.get());
    // Only an idle service asks the worker. A running installation is reported as a failed check,
    // and a service that needs a restart answers RestartPending without a new check.
    switch (service.state) {
      case ServiceState::Running:
        updates.finish_check(std::unexpected(UpdateError::of(UpdateError::Kind::UpdateRunning)));
        return;
      case ServiceState::RestartRequired: {
        UpdateStatus pending;
        pending.kind = UpdateStatusKind::RestartPending;
        updates.set_status(std::move(pending));
        return;
      }
      case ServiceState::Idle:
        run_update_check(service.worker, [self](std::expected<CheckOutcome, UpdateError> outcome) {
          Updates::of(self.get()).finish_check(std::move(outcome));
        });
        return;
    }
  });
}

// Turns one outcome into one status. An error comes first, then an installed update that waits for
// a restart, which wins over a newer release, then the newer release itself; anything else is up
// to date.
void Updates::finish_check(std::expected<CheckOutcome, UpdateError> outcome) {
  UpdateStatus status;
  if (!outcome) {
    status.kind = UpdateStatusKind::CheckFailed;
    // A refused check names the HTTP status; other errors give their own message as the reason.
    status.message = outcome.error().kind == UpdateError::Kind::CheckRefused
                         ? translate_format("Couldn't check for updates (HTTP {status}). Try again later.",
                                            {{"status", std::to_string(outcome.error().http_status)}})
                         : translate_format("Couldn't check for updates. {reason}",
                                            {{"reason", outcome.error().message()}});
  } else if (outcome->installed_pending_restart) {
    status.kind = UpdateStatusKind::RestartPending;
  } else if (outcome->newer) {
    status.kind = UpdateStatusKind::Available;
    status.current = outcome->current;
    status.latest = outcome->latest;
    status.installation = service_ ? service_->worker->installation() : Installation::Unpackaged;
  } else {
    status.kind = UpdateStatusKind::UpToDate;
    status.current = outcome->current;
  }
  set_status(std::move(status));
}

void Updates::install(bool work_in_progress) {
  if (status_.kind != UpdateStatusKind::Available) return;
  // Copied now because status_ may change before the callbacks run; the worker and the final
  // status both use this copy.
  const Version version = status_.latest;
  // Copying the Available status keeps its versions and installation while only kind and progress
  // change. Leaving Available here also makes a second call to install return at once.
  UpdateStatus running = status_;
  running.kind = UpdateStatusKind::InstallRunning;
  running.progress.reset();
  set_status(running);
  with_service([self = share(owner_), version, work_in_progress](UpdateService& service) {
    // Shared ending for refusals and failed runs. It copies the status of that moment, so latest
    // survives.
    auto incomplete = [self](const UpdateError& error, bool files_changed) {
      Updates& updates = Updates::of(self.get());
      UpdateStatus status = updates.status_;
      status.kind = UpdateStatusKind::InstallIncomplete;
      status.message = error.message();
      status.files_changed = files_changed;
      updates.set_status(std::move(status));
    };
    using K = UpdateError::Kind;
    if (service.state == ServiceState::Running) return incomplete(UpdateError::of(K::UpdateRunning), false);
    // Passes true because an earlier installation already replaced files; restart_state() then
    // holds and the text asks for a restart instead of another check.
    if (service.state == ServiceState::RestartRequired) return incomplete(UpdateError::of(K::RestartRequired), true);
    if (work_in_progress) return incomplete(UpdateError::of(K::WorkInProgress), false);
    // Must be set before the run starts: from here on check, install and restart refuse, and
    // writes_blocked_reason gives a reason.
    service.state = ServiceState::Running;
    Updates& updates = Updates::of(self.get());
    // The completion callback owns this reference, so the service it writes its state to lives
    // until the run ends.
    auto held = updates.service_;
    updates.install_cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    run_update_install(
        service.worker, version, service.executable, updates.install_cancellable_.get(),
        [self](InstallProgress step) {
          Updates& updates = Updates::of(self.get());
          UpdateStatus status = updates.status_;
          status.progress = step;
          updates.set_status(std::move(status));
        },
        [self, held, version, incomplete](std::expected<void, UpdateError> result,
                                          std::expected<RuntimeIdentity, IoError> installed) {
          // The state comes from comparing the installed identity with the running one, not from
          // result. A run can fail after files changed: result is then an error while the state is
          // RestartRequired, and files_changed becomes true. It is set before the status, so
          // handlers of the signal see both agree.
          held->state = service_state_after_install(installed, held->running);
          Updates::of(self.get()).install_cancellable_ = {};
          if (!result) return incomplete(result.error(), held->state == ServiceState::RestartRequired);
          Updates& updates = Updates::of(self.get());
          UpdateStatus finished = updates.status_;
          finished.kind = UpdateStatusKind::InstallFinished;
          finished.latest = version;
          finished.progress.reset();
          updates.set_status(std::move(finished));
        });
  });
}

// Gathers at most one error and publishes it as RestartFailed. When the restarter starts, the
// status stays as it is and no signal follows; without a service the call does nothing.
void Updates::restart(bool work_in_progress) {
  if (!service_) return;
  using K = UpdateError::Kind;
  std::optional<UpdateError> error;
  switch (service_->state) {
    case ServiceState::Running: error = UpdateError::of(K::UpdateRunning); break;
    case ServiceState::Idle: error = UpdateError::of(K::NoRestartPending); break;
    case ServiceState::RestartRequired:
      // Unfinished work is tested before the restarter is called, so nothing is spawned while it
      // runs.
      if (work_in_progress) {
        error = UpdateError::of(K::WritesRunning);
      } else if (auto started = service_->restarter({"/usr/bin/tidewell", "--restart"}); !started) {
        error = started.error();
      }
      break;
  }
  if (!error) return;
  UpdateStatus failed = status_;
  failed.kind = UpdateStatusKind::RestartFailed;
  failed.message = error->message();
  set_status(std::move(failed));
}

std::optional<ServiceState> Updates::service_state() const {
  if (!service_) return std::nullopt;
  return service_->state;
}

// No service means that nothing has run yet, so nothing is blocked, the same as Idle. The two
// other states differ only in the message.
std::optional<std::string> Updates::writes_blocked_reason() const {
  if (!service_ || service_->state == ServiceState::Idle) return std::nullopt;
  return UpdateError::of(service_->state == ServiceState::Running ? UpdateError::Kind::UpdateRunning
                                                                  : UpdateError::Kind::RestartRequired)
      .message();
}

std::optional<std::string> Updates::windows_blocked_reason() const {
  if (!service_ || service_->state == ServiceState::Idle) return std::nullopt;
  return UpdateError::of(UpdateError::Kind::WindowsBlocked).message();
}

Connection Updates::on_state_changed(std::function<void()> handler) {
  // The lambda drops the signal's sender, so handlers take no argument and read the state through
  // their own reference.
  return connect(owner_, "state-changed", [handler = std::move(handler)](TwUpdates*) { handler(); });
}

}  // namespace tw
