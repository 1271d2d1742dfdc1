// TwDesktopIntegration: the one object of the process through which the program registers
// itself with the desktop. It owns the running FileManager1 service, keeps the application
// alive while that service runs and says "changed" whenever what it reports changes.
#pragma once

#include <glib-object.h>
#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/app_context/show_request.hpp"
#include "tw-core/integration/app_records.hpp"
#include "tw-core/integration/default_apps.hpp"
#include "tw-core/integration/file_dialogs.hpp"
#include "tw-core/integration/file_manager_bus.hpp"
#include "tw-core/integration/launch_shortcut.hpp"
#include "tw-core/integration/reveal.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DESKTOP_INTEGRATION (tw_desktop_integration_get_type())
G_DECLARE_FINAL_TYPE(TwDesktopIntegration, tw_desktop_integration, TW, DESKTOP_INTEGRATION, GObject)
G_END_DECLS

namespace tw {

enum class SandboxKind : std::uint8_t { Host, Flatpak };

struct Services {
  SandboxKind sandbox = SandboxKind::Host;
  std::filesystem::path settings_directory;
  std::string background_portal = "org.freedesktop.portal.Desktop";
  DefaultApps default_apps;
  RevealRegistration reveal;
  LaunchShortcut launch_shortcut;
  FileDialogRegistration file_dialogs;
};

// What the Default apps settings ask of other programs' Open and Save dialogs. The answer's code:
// the toolkit bits for the two switch-ons, the restore outcome, 1 when a switch-on by Make default
// was undone, the restart outcome.
enum class FileDialogChange : std::uint8_t { Enable, EnableForDefault, Disable, UndoForDefault, RestartPortal };

// What the Default apps settings ask of the default file explorer switch-over.
enum class DefaultExplorerChange : std::uint8_t { TakeFolders, TakeFoldersAndZip, TakeZip, GiveBack, GiveBackZip };

class DesktopIntegration {
 public:
  static TwDesktopIntegration* with_mime_backend(const std::filesystem::path& settings_folder);
  static DesktopIntegration& of(TwDesktopIntegration* hub);

  explicit DesktopIntegration(TwDesktopIntegration* owner);
  ~DesktopIntegration();

  const Services& services() const { return services_; }
  // Once per process: the application and its handler of Show in folder requests; the service
  // then starts when the registration is in place.
  void attach(GApplication* application, ShowRequestHandler handler);
  const ShowRequestHandler& show_request_handler() const { return show_request_; }
  // The attached application's own session connection; none when it is gone or has none.
  Ref<GDBusConnection> application_bus();
  void emit_changed();

  // Runs on the worker pool; `done` runs on this thread's main context, then "changed" is emitted.
  void change_default_explorer(DefaultExplorerChange change,
                               std::function<void(const DefaultResult<DefaultHandlers>&)> done);

  // Show in folder for programs that start us: the registration files written or removed on a
  // worker, then the FileManager1 service started or stopped. `done` gets the files left in
  // place as the user's own.
  void change_show_in_folder(bool enable,
                             std::function<void(const RevealResult<std::vector<std::filesystem::path>>&)> done);
  // When attached and for a --filemanager-service start: the service runs when the registration's
  // files are in place. The application is held until that is known, so that a start for the
  // service alone lives to answer; `started` runs once the service runs.
  void resume_show_in_folder(std::function<void()> started = {});

  // Super+E on KDE Plasma, taken or given back on a worker; `done` runs on this thread's main
  // context, then "changed" is emitted.
  void take_launch_shortcut(std::function<void(const std::expected<void, LaunchShortcutError>&)> done);
  void give_back_launch_shortcut(std::function<void(const std::expected<ReleaseOutcome, LaunchShortcutError>&)> done);
  // Once after start-up: what a removed build of the program left holding Super+E.
  void repair_launch_shortcut();

  // Other programs' Open and Save dialogs, switched on a worker; `done` runs on this thread's main
  // context, then "changed" is emitted.
  void change_file_dialogs(FileDialogChange change, std::function<void(const FileDialogResult<int>&)> done);
  void read_file_dialog_status(std::function<void(const FileDialogStatus&)> done);
  // Once after start-up: the older environment.d switch file becomes the login marker.
  void migrate_file_dialogs();

  // The code editors the item menus offer as "Open in {name}": none until warm_editor_list has
  // filled it, then kept for the process.
  const std::optional<std::vector<AppRecord>>& editor_cache() const { return editors_; }
  // Fills the editor cache on a worker when it is empty; the answer lands on this thread's main
  // context.
  void warm_editor_list();

  std::expected<void, std::string> start_file_manager_service();
  void stop_file_manager_service();
  bool file_manager_service_running() const { return file_manager_ != nullptr; }
  bool file_manager_name_owned() const { return file_manager_ && file_manager_->owned(); }
  // The connection that owns the FileManager1 name, once a start has opened it; it stays for
  // later starts.
  GDBusConnection* file_manager_connection() const { return service_bus_.get(); }

  // Whether quitting has stopped the services.
  bool stopped = false;
  // Opens the locations that --select names.
  std::function<void(const std::vector<std::string>&)> reveal;

 private:
  friend void set_services(DesktopIntegration&, Services);
  TwDesktopIntegration* owner_;
  bool has_services_ = false;
  Services services_;
  GWeakRef application_{};
  GWeakRef service_hold_{};
  bool holding_ = false;
  ShowRequestHandler show_request_;
  std::shared_ptr<FileManagerHandler> request_handler_;
  Ref<GDBusConnection> service_bus_;
  std::unique_ptr<FileManagerBus> file_manager_;
  std::optional<std::vector<AppRecord>> editors_;
};

}  // namespace tw
