/*
 * Holds the desktop-facing services behind one GObject and reports changes to them with its
 * "changed" signal. Slow work runs on GTask workers with copies of the service records, and
 * results come back to the main context through a weak reference, so a running job does not keep
 * the hub alive. The order of use is with_mime_backend, which sets the services once, then attach,
 * which stores the application and request handler and resumes Show in folder if it is installed.
 * The Show in folder service lives in `file_manager_`, and the hub holds the application while it
 * runs.
 */
#include "tw-app/integration/desktop_integration.hpp"

#include <optional>

#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

// GObject allocates the instance as plain memory and runs no C++ constructor. The C++ part is
// therefore built by hand inside `storage` and reached through `state`.
struct _TwDesktopIntegration {
  GObject parent_instance;
  tw::DesktopIntegration* state;
  alignas(tw::DesktopIntegration) unsigned char storage[sizeof(tw::DesktopIntegration)];
};

G_DEFINE_FINAL_TYPE(TwDesktopIntegration, tw_desktop_integration, G_TYPE_OBJECT)

namespace {
// Set once in class_init and read by emit_changed.
guint changed_signal = 0;
}

static void tw_desktop_integration_init(TwDesktopIntegration* self) {
  // The state gets a plain pointer back to its owner. That is sound because it lives inside the
  // owner and is destroyed in the owner's finalize.
  self->state = new (self->storage) tw::DesktopIntegration(self);
}

static void tw_desktop_integration_finalize(GObject* object) {
  // Run the destructor before chaining up and while the instance memory still exists; GObject
  // would not run it. By now weak references to the hub already give null, so late jobs cannot
  // reach the state.
  TW_DESKTOP_INTEGRATION(object)->state->~DesktopIntegration();
  G_OBJECT_CLASS(tw_desktop_integration_parent_class)->finalize(object);
}

static void tw_desktop_integration_class_init(TwDesktopIntegrationClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_desktop_integration_finalize;
  changed_signal = g_signal_new("changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                nullptr, G_TYPE_NONE, 0);
}

namespace tw {

// Services are set exactly once. g_error ends the program, so a second call is a programming
// mistake and not a condition to handle.
void set_services(DesktopIntegration& hub, Services services) {
  if (hub.has_services_) g_error("a new DesktopIntegration has no services yet");
  hub.services_ = std::move(services);
  hub.has_services_ = true;
}

TwDesktopIntegration* DesktopIntegration::with_mime_backend(const std::filesystem::path& settings_folder) {
  Services services;
  // Decide the sandbox first: the default apps, reveal, file dialog and shortcut records below all
  // take their Flatpak flag from it.
  services.sandbox = running_in_flatpak() ? SandboxKind::Flatpak : SandboxKind::Host;
  services.settings_directory = settings_folder;
  services.default_apps.record = settings_folder / kPreviousDefaultsFile;
  services.default_apps.mime_defaults.in_flatpak = services.sandbox == SandboxKind::Flatpak;
  services.reveal = RevealRegistration::for_session(settings_folder, services.sandbox == SandboxKind::Flatpak);
  // The variable may be unset, and g_getenv then returns null, which must not reach desktop_names.
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  services.file_dialogs = FileDialogRegistration::for_session(settings_folder, services.sandbox == SandboxKind::Flatpak);
  services.launch_shortcut =
      LaunchShortcut::create(settings_folder, std::string(kOwnDesktopComponent), desktop_names(desktop ? desktop : ""),
                             services.sandbox == SandboxKind::Flatpak);
  auto* hub = TW_DESKTOP_INTEGRATION(g_object_new(TW_TYPE_DESKTOP_INTEGRATION, nullptr));
  set_services(of(hub), std::move(services));
  return hub;
}

DesktopIntegration& DesktopIntegration::of(TwDesktopIntegration* hub) { return *hub->state; }

DesktopIntegration::DesktopIntegration(TwDesktopIntegration* owner) : owner_(owner) {
  // A GWeakRef must be initialised before any get or set. Both stay empty until attach and
  // start_file_manager_service fill them.
  g_weak_ref_init(&application_, nullptr);
  g_weak_ref_init(&service_hold_, nullptr);
}

DesktopIntegration::~DesktopIntegration() {
  // Take the service down while the application is still held, then give the hold back. `holding_`
  // makes sure a hold that stop_file_manager_service already released is not released twice.
  file_manager_.reset();
  if (holding_)
    if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&service_hold_))) {
      g_application_release(app);
      g_object_unref(app);
    }
  g_weak_ref_clear(&service_hold_);
  g_weak_ref_clear(&application_);
}

// Gives an empty reference when the application is gone or not yet registered, since GApplication
// has its connection only after registration. The caller gets a reference of its own.
Ref<GDBusConnection> DesktopIntegration::application_bus() {
  auto* application = static_cast<GApplication*>(g_weak_ref_get(&application_));
  if (application == nullptr) return {};
  Ref<GDBusConnection> held = g_application_get_is_registered(application)
                                   ? Ref<GDBusConnection>::share(g_application_get_dbus_connection(application))
                                   : Ref<GDBusConnection>{};
  g_object_unref(application);
  return held;
}

void DesktopIntegration::attach(GApplication* application, ShowRequestHandler handler) {
  // `request_handler_` doubles as the mark that attach has run. A second attach ends the program.
  if (request_handler_) g_error("one application attaches the desktop integration");
  g_weak_ref_set(&application_, application);
  // Copy the handler here, before the lambda below moves it away.
  show_request_ = handler;
  request_handler_ = std::make_shared<FileManagerHandler>(
      [handler = std::move(handler)](FileManagerRequest request) {
        // Attaching with an empty handler still sets `request_handler_`, so the service can start;
        // its requests are then answered with true.
        if (!handler) return true;
        // The cast relies on both kind enums using the same numbers. Change them together.
        ShowRequest show{std::move(request.locations), static_cast<ShowRequestKind>(request.kind)};
        return handler(std::move(show), std::move(request.startup_id));
      });
  // Comes last because it reads `application_`, and the service it may start needs
  // `request_handler_`.
  resume_show_in_folder();
}

void DesktopIntegration::emit_changed() { g_signal_emit(owner_, changed_signal, 0); }

// Uses a job of its own instead of on_worker, because `done` must run here even when the hub has
// gone. Only the "changed" signal depends on the hub.
void DesktopIntegration::change_default_explorer(DefaultExplorerChange change,
                                                 std::function<void(const DefaultResult<DefaultHandlers>&)> done) {
  struct Job {
    DefaultApps apps;  // a copy: the worker shares nothing with the hub
    DefaultExplorerChange change;
    std::function<void(const DefaultResult<DefaultHandlers>&)> done;
    std::optional<DefaultResult<DefaultHandlers>> result;
    GWeakRef hub;
    ~Job() { g_weak_ref_clear(&hub); }
  };
  auto* job = new Job{services_.default_apps, change, std::move(done), std::nullopt, {}};
  // Initialise the weak reference in the job's final place on the heap: GObject records its
  // address, so a Job must not be copied or moved afterwards.
  g_weak_ref_init(&job->hub, owner_);
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        // `done` runs before "changed", so the caller has its result by the time listeners read
        // the new state.
        if (job->done && job->result) job->done(*job->result);
        if (auto* hub = static_cast<TwDesktopIntegration*>(g_weak_ref_get(&job->hub))) {
          DesktopIntegration::of(hub).emit_changed();
          g_object_unref(hub);
        }
      },
      nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    switch (job->change) {
      case DefaultExplorerChange::TakeFolders:
        job->result = job->apps.make_default({kFolderKinds.begin(), kFolderKinds.end()});
        break;
      case DefaultExplorerChange::TakeFoldersAndZip:
        job->result = job->apps.make_default({kMimeKinds.begin(), kMimeKinds.end()});
        break;
      case DefaultExplorerChange::TakeZip: {
        std::vector<MimeKind> zips;
        // Picks the zip kinds out of kMimeKinds, leaving the folder kinds as they are.
        for (MimeKind kind : kMimeKinds)
          if (is_zip_kind(kind)) zips.push_back(kind);
        job->result = job->apps.make_default(zips);
        break;
      }
      // The flag separates the two ways back: true for GiveBackZip, false for GiveBack.
      case DefaultExplorerChange::GiveBack: job->result = job->apps.restore_previous(false); break;
      case DefaultExplorerChange::GiveBackZip: job->result = job->apps.restore_previous(true); break;
    }
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

namespace {

// Runs `work` on the worker pool with a copy of the service's record, then `then` with the hub,
// when it is still there, on this thread's main context.
template <typename Result, typename Record>
void on_worker(TwDesktopIntegration* owner, Record registration, std::function<Result(const Record&)> work,
               std::function<void(DesktopIntegration&, const Result&)> then) {
  // Owned by the task as its data and freed with it. The worker uses `registration`, `work` and
  // `result`; `then` and `hub` are for the main context.
  struct Job {
    Record registration;
    std::function<Result(const Record&)> work;
    std::function<void(DesktopIntegration&, const Result&)> then;
    std::optional<Result> result;
    GWeakRef hub;
    ~Job() { g_weak_ref_clear(&hub); }
  };
  auto* job = new Job{std::move(registration), std::move(work), std::move(then), std::nullopt, {}};
  g_weak_ref_init(&job->hub, owner);
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        auto* hub = static_cast<TwDesktopIntegration*>(g_weak_ref_get(&job->hub));
        // With the hub gone `then` is not called, and neither is a `done` callback captured in it.
        // Callers of on_worker cannot count on an answer after the hub's end.
        if (hub == nullptr) return g_debug("Failed to upgrade `integration`");
        // The reference from g_weak_ref_get keeps the hub alive through `then`, even if a callback
        // drops the last other one.
        if (job->result) job->then(DesktopIntegration::of(hub), *job->result);
        g_object_unref(hub);
      },
      nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->result = job->work(job->registration);
    // Hands over to the main context; the worker must not touch the job after this.
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

// Two stages: the worker installs or removes the registration, then the main context starts or
// stops the service to match. Enabling succeeds with an empty list, removing with the paths
// remove_reveal returned.
void DesktopIntegration::change_show_in_folder(
    bool enable, std::function<void(const RevealResult<std::vector<std::filesystem::path>>&)> done) {
  using Kept = RevealResult<std::vector<std::filesystem::path>>;
  on_worker<Kept, RevealRegistration>(
      owner_, services_.reveal,
      [enable](const RevealRegistration& registration) -> Kept {
        if (!enable) return remove_reveal(registration);
        if (auto installed = install_reveal(registration); !installed) return std::unexpected(installed.error());
        return std::vector<std::filesystem::path>{};
      },
      [enable, done = std::move(done)](DesktopIntegration& hub, const Kept& result) {
        Kept answer = result;
        // With `stopped` set the service is not started, and the answer stays that of the
        // installation.
        if (result && enable && !hub.stopped) {
          // Registered but not answering is no success: the desktop would send requests nowhere.
          if (auto started = hub.start_file_manager_service(); !started) {
            RevealError failed;
            failed.kind = RevealError::Kind::Service;
            failed.detail = started.error();
            answer = std::unexpected(std::move(failed));
          }
        } else if (result && !enable) {
          // Reached only when the removal succeeded; after a failed one the service keeps running
          // along with its registration.
          hub.stop_file_manager_service();
        }
        if (done) done(answer);
        hub.emit_changed();
      });
}

void DesktopIntegration::resume_show_in_folder(std::function<void()> started) {
  auto* app = static_cast<GApplication*>(g_weak_ref_get(&application_));
  if (app == nullptr) return;
  // Keeps the application from quitting for lack of windows while the worker checks the
  // registration. Without it, a process started just to answer requests could end before its
  // service is up.
  g_application_hold(app);
  // The hold goes with the job, whether or not the hub is still there when the check is done.
  auto held = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
    if (auto* application = static_cast<GApplication*>(g_weak_ref_get(ref))) {
      g_application_release(application);
      g_object_unref(application);
    }
    g_weak_ref_clear(ref);
    delete ref;
  });
  // Must come before the unref below, while `app` is surely alive.
  g_weak_ref_init(held.get(), app);
  g_object_unref(app);
  on_worker<bool, RevealRegistration>(
      owner_, services_.reveal, reveal_is_installed,
      // `held` rides along with the job: the hold ends when the job does.
      [held, started = std::move(started)](DesktopIntegration& hub, const bool& installed) {
        // A missing registration ends quietly, without calling `started`. That callback runs only
        // after the service is up, or was already running.
        if (installed && !hub.stopped) {
          if (auto running = hub.start_file_manager_service(); !running)
            g_warning("%s", running.error().c_str());
          else if (started)
            started();
        }
      });
}

void DesktopIntegration::take_launch_shortcut(
    std::function<void(const std::expected<void, LaunchShortcutError>&)> done) {
  using Taken = std::expected<void, LaunchShortcutError>;
  on_worker<Taken, LaunchShortcut>(
      owner_, services_.launch_shortcut, [](const LaunchShortcut& shortcut) { return shortcut.take(); },
      [done = std::move(done)](DesktopIntegration& hub, const Taken& result) {
        // The caller hears the result first. "changed" follows on failure too, so listeners must
        // read the state again and not assume success.
        if (done) done(result);
        hub.emit_changed();
      });
}

void DesktopIntegration::give_back_launch_shortcut(
    std::function<void(const std::expected<ReleaseOutcome, LaunchShortcutError>&)> done) {
  using Given = std::expected<ReleaseOutcome, LaunchShortcutError>;
  on_worker<Given, LaunchShortcut>(
      owner_, services_.launch_shortcut, [](const LaunchShortcut& shortcut) { return shortcut.give_back(); },
      [done = std::move(done)](DesktopIntegration& hub, const Given& result) {
        if (done) done(result);
        hub.emit_changed();
      });
}

void DesktopIntegration::repair_launch_shortcut() {
  using Repaired = std::expected<void, LaunchShortcutError>;
  on_worker<Repaired, LaunchShortcut>(
      owner_, services_.launch_shortcut, [](const LaunchShortcut& shortcut) { return shortcut.repair_at_start(); },
      // A failed check is dropped: the Default apps page shows the shortcut's state.
      [](DesktopIntegration&, const Repaired&) {});
}

// The meaning of the int depends on the change asked for: Disable gives a DialogRestoreOutcome,
// RestartPortal a RestartOutcome, and UndoForDefault 1 when something was undone and 0 when not.
// Read it together with the FileDialogChange that was passed.
void DesktopIntegration::change_file_dialogs(FileDialogChange change,
                                             std::function<void(const FileDialogResult<int>&)> done) {
  using Changed = FileDialogResult<int>;
  on_worker<Changed, FileDialogRegistration>(
      owner_, services_.file_dialogs,
      [change](const FileDialogRegistration& registration) -> Changed {
        switch (change) {
          case FileDialogChange::Enable: return enable_file_dialogs(registration);
          case FileDialogChange::EnableForDefault: return enable_file_dialogs_for_default(registration);
          case FileDialogChange::Disable:
            return disable_file_dialogs(registration).transform([](DialogRestoreOutcome o) { return static_cast<int>(o); });
          case FileDialogChange::UndoForDefault:
            return undo_file_dialogs_for_default(registration).transform([](bool undone) { return undone ? 1 : 0; });
          case FileDialogChange::RestartPortal:
            return restart_desktop_portal(registration).transform([](RestartOutcome o) { return static_cast<int>(o); });
        }
        // Reached only by a value outside the enumerators, as each of them returns above.
        return 0;
      },
      [done = std::move(done)](DesktopIntegration& hub, const Changed& result) {
        if (done) done(result);
        hub.emit_changed();
      });
}

// Emits no "changed", since reading alters nothing; a listener may therefore call this from its
// "changed" handler without starting a loop.
void DesktopIntegration::read_file_dialog_status(std::function<void(const FileDialogStatus&)> done) {
  on_worker<FileDialogStatus, FileDialogRegistration>(
      owner_, services_.file_dialogs, file_dialog_status,
      [done = std::move(done)](DesktopIntegration&, const FileDialogStatus& status) {
        if (done) done(status);
      });
}

void DesktopIntegration::warm_editor_list() {
  // A list already stored is kept, so later calls cost nothing.
  if (editors_) return;
  // Two warm-ups that overlap each store their own list; either is the whole list.
  on_worker<std::vector<AppRecord>, bool>(
      owner_, true, [](const bool&) { return editor_apps(); },
      [](DesktopIntegration& hub, const std::vector<AppRecord>& editors) { hub.editors_ = editors; });
}

void DesktopIntegration::migrate_file_dialogs() {
  using Migrated = FileDialogResult<bool>;
  on_worker<Migrated, FileDialogRegistration>(
      owner_, services_.file_dialogs, migrate_gtk_environment_file, [](DesktopIntegration&, const Migrated& result) {
        if (!result) g_warning("%s", result.error().text().c_str());
      });
}

namespace {

std::string registration_failure(const std::string& error) {
  return translate_format("Show in folder could not be registered: {error}", {{"error", error}});
}

}  // namespace

// Safe to repeat: with a service already running it succeeds and takes no second hold. A failure
// leaves `file_manager_` empty, so a later call tries again.
std::expected<void, std::string> DesktopIntegration::start_file_manager_service() {
  if (file_manager_) return {};
  auto* app = static_cast<GApplication*>(g_weak_ref_get(&application_));
  GDBusConnection* connection = app != nullptr ? g_application_get_dbus_connection(app) : nullptr;
  // Needs an attached application that is still alive, its session bus connection and the handler
  // from attach.
  if (connection == nullptr || !request_handler_) {
    if (app != nullptr) g_object_unref(app);
    return std::unexpected(translate("Show in folder needs the desktop session bus."));
  }
  // The name gets a connection of its own, opened once and kept for every later start.
  if (!service_bus_) {
    auto opened = open_service_connection();
    if (!opened) {
      g_object_unref(app);
      return std::unexpected(registration_failure(opened.error()));
    }
    service_bus_ = std::move(*opened);
  }
  // Weak: the service must not keep the hub alive.
  GWeakRef* weak = new GWeakRef;
  g_weak_ref_init(weak, owner_);
  // The callback owns the weak reference through the shared_ptr, so it is cleared and freed with
  // the last copy of the callback.
  auto weak_hub = std::shared_ptr<GWeakRef>(weak, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  auto service = std::make_unique<FileManagerBus>(service_bus_, request_handler_, [weak_hub] {
    auto* hub = static_cast<TwDesktopIntegration*>(g_weak_ref_get(weak_hub.get()));
    if (hub == nullptr) return g_debug("Failed to upgrade `integration`");
    DesktopIntegration::of(hub).emit_changed();
    g_object_unref(hub);
  });
  // On failure the local `service` is destroyed on return, but `service_bus_` stays open for the
  // next attempt.
  if (auto started = service->start(); !started) {
    g_object_unref(app);
    return std::unexpected(registration_failure(started.error()));
  }
  file_manager_ = std::move(service);
  // A process started only to answer Show in folder keeps running without a window.
  g_application_hold(app);
  // The new hold above is taken before an older one is released, so the application's use count
  // cannot touch zero in between. With one hold from before it goes from 1 to 2 and back to 1.
  auto* older = static_cast<GApplication*>(g_weak_ref_get(&service_hold_));
  // Read before `holding_` is set below, or an application whose hold was already given back would
  // be released again.
  const bool held_before = holding_;
  g_weak_ref_set(&service_hold_, app);
  holding_ = true;
  if (older != nullptr) {
    if (held_before) g_application_release(older);
    g_object_unref(older);
  }
  g_object_unref(app);
  return {};
}

void DesktopIntegration::stop_file_manager_service() {
  // Noted before the reset, so that stopping a service that was not running emits no "changed".
  const bool was_running = file_manager_ != nullptr;
  file_manager_.reset();
  // The flag is cleared as it is read, so a repeated stop, or the destructor later, does not
  // release the same hold again.
  if (std::exchange(holding_, false))
    if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&service_hold_))) {
      g_application_release(app);
      g_object_unref(app);
    }
  g_weak_ref_set(&service_hold_, nullptr);
  if (was_running) emit_changed();
}

}  // namespace tw
