/*
 * Builds the callbacks through which the Default apps settings page reads and changes the
 * desktop's defaults. Those that need the hub keep a weak reference and lock it again when they
 * use it, since the hub can go away while a worker or a bus call is under way. Reading is a chain
 * in which one status value is moved from step to step and reaches the page at the end. Changes go
 * through one dispatcher that picks the hub call for the task and turns its result into a reply or
 * an error text. Make default and its undoing start each stage from the completion of the one
 * before.
 */
#include "tw-app/window/settings_tab/default_apps_service.hpp"

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/integration/desktop_integration.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/worker.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/file_manager_owner.hpp"
#include "tw-core/integration/launch_shortcut.hpp"
#include "tw-core/integration/background_portal.hpp"

namespace tw {

namespace {

// Who handles folders, SMB links and ZIP files, as xdg-mime tells it, with what the switch-over
// recorded deciding whether there is anything to give back.
std::expected<AssociationDefaults, std::string> read_defaults(const DefaultApps& apps) {
  // A failed query ends the read with its error text, so half-filled facts are never returned.
  DefaultResult<DefaultHandlers> handlers = apps.collect_status();
  if (!handlers) return std::unexpected(handlers.error().message());
  AssociationDefaults defaults;
  defaults.facts.handlers = std::move(*handlers);
  for (const auto& [kind, id] : defaults.facts.handlers) {
    // Several kinds often share one handler, so a name already found is not looked up again: if
    // folders and SMB links both go to the same id, the second round is skipped. An empty id has
    // no application to ask.
    if (id.empty() || defaults.facts.app_names.contains(id)) continue;
    // Null when no desktop file with that id can be loaded. The id then gets no entry in
    // app_names, so readers of the map must cope with a handler that has no name.
    if (GDesktopAppInfo* app = g_desktop_app_info_new(id.c_str())) {
      // The name belongs to the app object, so it is stored before the unref below lets that
      // object go.
      if (const char* name = g_app_info_get_display_name(G_APP_INFO(app))) defaults.facts.app_names[id] = name;
      g_object_unref(app);
    }
  }
  // An entry without a handler leaves both flags alone. ZIP kinds have a flag of their own because
  // they can be given back separately: a record holding just a ZIP handler sets
  // previous_zip_recorded and leaves previous_recorded as it was.
  for (const auto& [kind, handler] : read_previous_defaults(apps.record)) {
    if (!handler) continue;
    (is_zip_kind(kind) ? defaults.previous_zip_recorded : defaults.previous_recorded) = true;
  }
  return defaults;
}

// An unset desktop variable is passed on as empty text, since a null pointer cannot be made into a
// string.
LaunchShortcut launch_shortcut_of(const Services& services) {
  const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
  return LaunchShortcut::create(services.settings_directory, std::string(kOwnDesktopComponent),
                                desktop_names(desktop != nullptr ? desktop : ""),
                                services.sandbox == SandboxKind::Flatpak);
}

// The connection is borrowed, so callers must not unref it. Null when there is no default
// application, or when that application has no session bus connection.
GDBusConnection* application_bus() {
  GApplication* app = g_application_get_default();
  return app != nullptr ? g_application_get_dbus_connection(app) : nullptr;
}

// Sends a real ShowFolders call for the home folder over the bus, the way another program would.
// Success means that a reply came in time, not that a window was seen to open.
void test_show_in_folder(bool owned, std::function<void(DefaultAppsResult)> done) {
  // Whichever program owns the bus name answers the call, so without ownership a good reply would
  // prove nothing about this one.
  if (!owned)
    return done(std::unexpected(translate(
        "Tidewell does not own Show in folder yet. Close other file managers, or log out and back in after enabling.")));
  GDBusConnection* bus = application_bus();
  if (bus == nullptr) return done(std::unexpected(translate("Show in folder needs the desktop session bus.")));
  const std::string home = std::string("file://") + g_get_home_dir();
  // The ^as in the format reads a null-terminated array, hence the closing nullptr. The empty
  // string in the call fills the s, the startup id.
  const char* uris[] = {home.c_str(), nullptr};
  // A C callback carries just one pointer, so the function moves to the heap and belongs to the
  // callback from here on. GIO runs that callback once, also when the 5000 ms limit passes without
  // a reply.
  auto* hold = new std::function<void(DefaultAppsResult)>(std::move(done));
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowFolders", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           // Takes the ownership back, so the function is freed on the reply path
                           // and on the error path alike.
                           std::unique_ptr<std::function<void(DefaultAppsResult)>> done(
                               static_cast<std::function<void(DefaultAppsResult)>*>(data));
                           GError* error = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                           if (reply != nullptr) {
                             g_variant_unref(reply);
                             return (*done)(DefaultAppsReply{});
                           }
                           // Copied out first, because the text belongs to the error freed on the
                           // next line.
                           std::string text = error->message;
                           g_error_free(error);
                           (*done)(std::unexpected(std::move(text)));
                         },
                         hold);
}

// Only the two low bits count: 1 and 2 name one toolkit each and 3 names both. Higher bits are
// masked off, so 4 gives 4 & 3 = 0 and with it None.
ToolkitNote toolkit_note(int bits) {
  switch (bits & 3) {
    case 1: return ToolkitNote::Gtk3;
    case 2: return ToolkitNote::Kde;
    case 3: return ToolkitNote::Gtk3AndKde;
    default: return ToolkitNote::None;
  }
}

// After the handlers: Show in folder and other apps' dialogs when the page asked for them. A
// Show in folder that failed still lets the dialogs switch on; its word wins over theirs.
void finish_make_default(WeakObject<TwDesktopIntegration> weak, MakeDefaultRequest request,
                         std::function<void(DefaultAppsResult)> done,
                         std::optional<DefaultAppsReply> show_in_folder = std::nullopt) {
  // This function runs once per stage. A first pass with show_in_folder set starts the
  // registration, whose completion calls back in for the dialogs. If the hub is gone by then, the
  // reply is the note carried so far or else a plain success, as the handlers have already
  // changed.
  Ref<TwDesktopIntegration> alive = weak.lock();
  if (!alive) return done(show_in_folder.value_or(DefaultAppsReply{}));
  DesktopIntegration& hub = DesktopIntegration::of(alive.get());
  if (request.show_in_folder) {
    // Cleared before the lambda below copies the request. Left set, each completion would start
    // the registration again and the chain would not end.
    request.show_in_folder = false;
    const bool sandboxed = hub.services().sandbox == SandboxKind::Flatpak;
    // The sandbox flag, the portal and the bus are taken from the hub now, so the completion can
    // use them without locking the hub again.
    return hub.change_show_in_folder(
        true, [weak, request, sandboxed, portal = hub.services().background_portal, bus = hub.application_bus(),
               done = std::move(done)](const RevealResult<std::vector<std::filesystem::path>>& registered) {
          // The handlers are already switched at this point, so a failed registration travels on
          // as a notice inside a reply and not as an error.
          if (!registered)
            return finish_make_default(weak, request, done,
                                       DefaultAppsReply{static_cast<int>(MakeDefaultNotice::ShowInFolderFailed),
                                                        ToolkitNote::None, reveal_error_text(registered.error())});
          if (!sandboxed) return finish_make_default(weak, request, done);
          // Inside the sandbox only the desktop can start the program at login.
          request_background(bus.get(), show_in_folder_background_request(true), portal,
                             [weak, request, done](BackgroundOutcome outcome) {
                               // Stays empty when background_note has nothing to tell, and the
                               // dialogs stage then decides the reply. With a note, the reply says
                               // that the handlers were updated and carries the text as detail.
                               std::optional<DefaultAppsReply> noted;
                               if (std::optional<std::string> note = background_note(outcome))
                                 noted = DefaultAppsReply{static_cast<int>(MakeDefaultNotice::HandlersUpdated),
                                                          ToolkitNote::None, std::move(*note)};
                               finish_make_default(weak, request, done, std::move(noted));
                             });
        });
  }
  if (!request.dialogs) return done(show_in_folder.value_or(DefaultAppsReply{}));
  hub.change_file_dialogs(FileDialogChange::EnableForDefault, [show_in_folder, done = std::move(done)](
                                                                  const FileDialogResult<int>& on) {
    // Tested before the dialogs' own result, so with a note carried over neither their success nor
    // their failure is told.
    if (show_in_folder) return done(*show_in_folder);
    if (!on)
      return done(
          DefaultAppsReply{static_cast<int>(MakeDefaultNotice::DialogsFailed), ToolkitNote::None, on.error().text()});
    // A 4 ends in a plain success. Any other value asks for the dialogs to be applied, with its
    // low bits naming the toolkits: 3 gives DialogsNeedApply with Gtk3AndKde, 0 gives the same
    // notice with None.
    if (*on == 4) return done(DefaultAppsReply{});
    done(DefaultAppsReply{static_cast<int>(MakeDefaultNotice::DialogsNeedApply), toolkit_note(*on), {}});
  });
}

// Other apps' Open and Save dialogs as the hub reads them on its worker; a hub gone by then
// leaves the row as unknown.
void read_file_dialogs(WeakObject<TwDesktopIntegration> weak, std::function<void(FileDialogsState)> done) {
  Ref<TwDesktopIntegration> alive = weak.lock();
  if (!alive) return done(FileDialogsState{});
  DesktopIntegration::of(alive.get()).read_file_dialog_status([done = std::move(done)](const FileDialogStatus& read) {
    FileDialogsState state;
    state.available = read.available;
    state.ours = read.active;
    // The toolkit states cross over as plain integers, so renumbering the hub's values changes
    // what the page receives.
    state.gtk3 = static_cast<int>(read.gtk3);
    state.kde = static_cast<int>(read.kde);
    state.backend = read.backend;
    done(std::move(state));
  });
}

// Show in folder on or off: the registration files, then inside the sandbox the desktop's
// start at login; the portal's refusal is a note, not a failure.
void switch_show_in_folder(DesktopIntegration& hub, bool enable, std::function<void(DefaultAppsResult)> done) {
  const bool sandboxed = hub.services().sandbox == SandboxKind::Flatpak;
  hub.change_show_in_folder(
      enable, [enable, sandboxed, portal = hub.services().background_portal, bus = hub.application_bus(),
               done = std::move(done)](const RevealResult<std::vector<std::filesystem::path>>& changed) {
        // Nothing else has changed yet in this call, so the failure is a real error here, unlike
        // in finish_make_default, where it becomes a notice.
        if (!changed) return done(std::unexpected(reveal_error_text(changed.error())));
        if (!sandboxed) return done(DefaultAppsReply{});
        // Inside the sandbox only the desktop can start the program at login.
        request_background(bus.get(), show_in_folder_background_request(enable), portal,
                           [done](BackgroundOutcome outcome) {
                             DefaultAppsReply reply;
                             // The registration files are already changed, so anything but a grant
                             // just adds a detail text to a successful reply.
                             if (outcome != BackgroundOutcome::Granted) reply.detail = background_error_text(outcome);
                             done(std::move(reply));
                           });
      });
}

}  // namespace

// The service keeps the hub through changes, but work already started can outlast the service,
// which is why its functions carry a weak reference instead. The hub is used at once, so the
// caller must pass a live one.
std::shared_ptr<DefaultAppsService> hub_default_apps_service(TwDesktopIntegration* hub) {
  auto service = std::make_shared<DefaultAppsService>();
  service->changes = Ref<GObject>::share(G_OBJECT(hub));
  service->packaged_image = running_from_appdir();
  const Services& services = DesktopIntegration::of(hub).services();
  // Holds its own copies of the two values, so it works without the hub. The integration is looked
  // up again at each call.
  service->brave = [settings = services.settings_directory.string(), sandboxed = services.sandbox == SandboxKind::Flatpak] {
    return user_brave_integration(settings, sandboxed);
  };
  WeakObject<TwDesktopIntegration> weak(hub);
  service->emit_changed = [weak] {
    if (Ref<TwDesktopIntegration> alive = weak.lock()) DesktopIntegration::of(alive.get()).emit_changed();
  };
  // One read after another: the handlers and the registration files on a worker, the owner of
  // Show in folder on the bus, other apps' dialogs and then the launch shortcut on a worker again.
  service->read_status = [weak](std::function<void(DefaultAppsStatus)> done) {
    Ref<TwDesktopIntegration> alive = weak.lock();
    // The read ends here without calling done. Once it has started, losing the hub does not stop
    // it: the name then counts as not held, the dialogs stay unknown and done still gets a status.
    if (!alive) return;
    // A copy, so that the workers never reach into the hub from another thread.
    Services services = DesktopIntegration::of(alive.get()).services();
    run_worker<DefaultAppsStatus>(
        nullptr,
        [services](GCancellable*) {
          DefaultAppsStatus status;
          // This may hold an error while the other fields are filled in: a failed handler query
          // does not stop the later steps.
          status.defaults = read_defaults(services.default_apps);
          status.show_in_folder.enabled = reveal_is_installed(services.reveal);
          return status;
        },
        [weak, services, done = std::move(done)](DefaultAppsStatus status) mutable {
          Ref<TwDesktopIntegration> hub = weak.lock();
          const bool holds = hub && DesktopIntegration::of(hub.get()).file_manager_name_owned();
          // A running service owns the name on a connection of its own: ask there, or the
          // name's owner is never this program's.
          GDBusConnection* bus = hub && DesktopIntegration::of(hub.get()).file_manager_service_running()
                                     ? DesktopIntegration::of(hub.get()).file_manager_connection()
                                     : application_bus();
          lookup_file_manager_owner(
              bus, holds,
              [weak, status = std::move(status), services = std::move(services), done = std::move(done)](
                  FileManagerOwner owner) mutable {
                status.show_in_folder.owner_name = std::move(owner.process_name);
                status.show_in_folder.owned = owner.ours;
                // Status, services and done are moved along from lambda to lambda, which is why
                // these are mutable. After the move the outer ones must not be used.
                read_file_dialogs(weak, [status = std::move(status), services = std::move(services),
                                         done = std::move(done)](FileDialogsState dialogs) mutable {
                  status.dialogs = std::move(dialogs);
                  // The capture list builds the shortcut, desktop variable included, before the
                  // worker starts; just the status query runs on the worker.
                  run_worker<LaunchShortcutStatus>(
                      nullptr, [shortcut = launch_shortcut_of(services)](GCancellable*) { return shortcut.status(); },
                      [status = std::move(status), done = std::move(done)](LaunchShortcutStatus shortcut) mutable {
                        status.launch_shortcut = std::move(shortcut);
                        done(std::move(status));
                      });
                });
              });
        });
  };
  service->run = [weak](DefaultAppsTask task, MakeDefaultRequest request, std::function<void(DefaultAppsResult)> done) {
    Ref<TwDesktopIntegration> alive = weak.lock();
    if (!alive) return done(std::unexpected(translate("Tidewell cannot make this change here.")));
    DesktopIntegration& hub = DesktopIntegration::of(alive.get());
    switch (task) {
      case DefaultAppsTask::TestShowInFolder: return test_show_in_folder(hub.file_manager_name_owned(), std::move(done));
      // Handlers come first, and a failure there leaves Show in folder and the dialogs untouched.
      // The request travels along because finish_make_default reads from it which further stages
      // are wanted.
      case DefaultAppsTask::MakeDefault:
        return hub.change_default_explorer(
            request.zip ? DefaultExplorerChange::TakeFoldersAndZip : DefaultExplorerChange::TakeFolders,
            [weak, request, done = std::move(done)](const DefaultResult<DefaultHandlers>& taken) {
              if (!taken) return done(std::unexpected(taken.error().message()));
              finish_make_default(weak, request, std::move(done));
            });
      // A failed step ends the chain with its error, and the steps before it are not rolled back:
      // if switching Show in folder off fails, the handlers have been given back and the dialogs
      // stay as they are.
      case DefaultAppsTask::RestorePrevious:
        return hub.change_default_explorer(
            DefaultExplorerChange::GiveBack, [weak, done = std::move(done)](const DefaultResult<DefaultHandlers>& given) {
              if (!given) return done(std::unexpected(given.error().message()));
              Ref<TwDesktopIntegration> hub = weak.lock();
              if (!hub) return done(DefaultAppsReply{});
              // Everything Make default took goes back: Show in folder, then other apps' dialogs.
              switch_show_in_folder(DesktopIntegration::of(hub.get()), false, [weak, done](DefaultAppsResult off) {
                // A portal refusal counts as success with a detail, so it does not stop the
                // dialogs from being undone. The final reply holds the dialogs' code alone.
                if (!off) return done(std::move(off));
                Ref<TwDesktopIntegration> hub = weak.lock();
                if (!hub) return done(DefaultAppsReply{});
                DesktopIntegration::of(hub.get()).change_file_dialogs(
                    FileDialogChange::UndoForDefault, [done](const FileDialogResult<int>& undone) {
                      if (!undone) return done(std::unexpected(undone.error().text()));
                      done(DefaultAppsReply{*undone});
                    });
              });
            });
      // The ZIP tasks change the handler and nothing else; Show in folder and the dialogs are not
      // touched.
      case DefaultAppsTask::UseForZips:
      case DefaultAppsTask::RestoreZipHandler: {
        const DefaultExplorerChange change =
            task == DefaultAppsTask::UseForZips ? DefaultExplorerChange::TakeZip : DefaultExplorerChange::GiveBackZip;
        return hub.change_default_explorer(change, [done = std::move(done)](const DefaultResult<DefaultHandlers>& changed) {
          if (!changed) return done(std::unexpected(changed.error().message()));
          done(DefaultAppsReply{});
        });
      }
      case DefaultAppsTask::EnableFileDialogs:
      case DefaultAppsTask::ApplyFileDialogs:
      case DefaultAppsTask::RestoreFileDialogs: {
        const FileDialogChange change = task == DefaultAppsTask::EnableFileDialogs  ? FileDialogChange::Enable
                                        : task == DefaultAppsTask::ApplyFileDialogs ? FileDialogChange::RestartPortal
                                                                                    : FileDialogChange::Disable;
        return hub.change_file_dialogs(change, [task, done = std::move(done)](const FileDialogResult<int>& changed) {
          if (!changed) return done(std::unexpected(changed.error().text()));
          DefaultAppsReply reply;
          // The hub's integer is read in two ways. After enabling it is a set of toolkit bits,
          // after applying or restoring it goes to the page as a code: a 2 becomes Kde in the
          // first case and code 2 in the others.
          if (task == DefaultAppsTask::EnableFileDialogs)
            reply.toolkit = toolkit_note(*changed);
          else
            reply.code = *changed;
          done(std::move(reply));
        });
      }
      case DefaultAppsTask::EnableShowInFolder:
      case DefaultAppsTask::DisableShowInFolder:
        return switch_show_in_folder(hub, task == DefaultAppsTask::EnableShowInFolder, std::move(done));
      case DefaultAppsTask::TakeLaunchShortcut:
        return hub.take_launch_shortcut([done = std::move(done)](const std::expected<void, LaunchShortcutError>& taken) {
          if (!taken) return done(std::unexpected(taken.error().text()));
          done(DefaultAppsReply{});
        });
      case DefaultAppsTask::GiveBackLaunchShortcut:
        return hub.give_back_launch_shortcut(
            [done = std::move(done)](const std::expected<ReleaseOutcome, LaunchShortcutError>& given) {
              if (!given) return done(std::unexpected(given.error().text()));
              // The reply's code means something different for each task: here it is a
              // GiveBackReply, after Make default a MakeDefaultNotice. Any outcome other than
              // GivenBack or Released counts as nothing to do, which is still a success.
              const GiveBackReply reply = *given == ReleaseOutcome::GivenBack ? GiveBackReply::PreviousRestored
                                          : *given == ReleaseOutcome::Released  ? GiveBackReply::TakenAway
                                                                                : GiveBackReply::NothingToDo;
              done(DefaultAppsReply{static_cast<int>(reply)});
            });
      default: break;
    }
    // Reached through default alone, since each named case returns after handing done on. A new
    // task without a case of its own ends up here.
    done(std::unexpected(translate("Tidewell cannot make this change here.")));
  };
  return service;
}

}  // namespace tw
