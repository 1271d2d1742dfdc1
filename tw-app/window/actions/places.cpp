#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/file_ops/running.hpp"

#include <memory>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/network_info_bar.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/actions/network_dialogs.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/disk_tools/format_entry.hpp"
#include "tw-app/window/disk_tools/rename_entry.hpp"
#include "tw-app/window/pages/help_window.hpp"
#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/window/mount_operation.hpp"
#include "tw-app/window/network_sign_out.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-core/network/network_tree.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/network/volumes.hpp"

namespace tw {
namespace {

void change_saved_location(BrowserWindow& window, std::string address, std::string label, bool remove) {
  update_settings(
      window,
      [address = std::move(address), label = std::move(label), remove](Settings& settings) {
        return Settings::set_place(settings, remove, true, PlaceRequest{address, label});
      },
      [](TwBrowserWindow* alive, const SettingsResult& result) {
        if (alive != nullptr && !result) BrowserWindow::of(alive).show_toast(result.error().display_text());
      },
      true);
}

struct ToolStart {
  WeakObject<TwBrowserWindow> window;
  DiskTool tool;
  std::string target;
  bool sandboxed;
  std::optional<std::string> message;
};

// Whether a file operation runs in any window of the application.
bool operations_running_anywhere(BrowserWindow& window) {
  if (window.file_operations_running()) return true;
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  for (GList* l = application ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next)
    if (TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data)))
      if (BrowserWindow::of(each).file_operations_running()) return true;
  return false;
}

Ref<GMount> mount_for_address(std::string_view address) {
  auto monitor = adopt(g_volume_monitor_get());
  auto found = find_user_mount(mounts_of(monitor.get()), address, false);
  return found ? std::move(*found) : Ref<GMount>{};
}

struct ReleaseJob {
  WeakObject<TwBrowserWindow> window;
  Ref<GMountOperation> operation;
};

void report_release(GObject* source, GAsyncResult* result, gpointer data,
                    gboolean (*finish)(GObject*, GAsyncResult*, GError**)) {
  std::unique_ptr<ReleaseJob> job(static_cast<ReleaseJob*>(data));
  // A release proves no sign-in: the prompts only let go of the operation.
  finish_mount_operation(job->operation.get(), true);
  GError* error = nullptr;
  if (finish(source, result, &error)) return;
  const bool quiet = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED) ||
                     g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  const std::string text = error->message;
  g_error_free(error);
  if (quiet) return;
  if (Ref<TwBrowserWindow> alive = job->window.lock()) BrowserWindow::of(alive.get()).show_toast(text);
}

void release_mount(BrowserWindow& window, GMount* mount, MountRelease mode) {
  Ref<GFile> root = adopt(g_mount_get_root(mount));
  GLibPtr<char> root_uri(g_file_get_uri(root.get()));
  Ref<GMountOperation> operation = window_mount_operation(window, root_uri.get());
  auto* job = new ReleaseJob{WeakObject<TwBrowserWindow>(window.widget()), operation};
  const auto flags = G_MOUNT_UNMOUNT_NONE;
  if (mode == MountRelease::SafelyRemove) {
    auto drive = Ref<GDrive>::adopt(g_mount_get_drive(mount));
    if (drive && g_drive_can_stop(drive.get())) {
      g_drive_stop(drive.get(), flags, operation.get(), nullptr,
                   [](GObject* s, GAsyncResult* r, gpointer d) {
                     report_release(s, r, d, [](GObject* o, GAsyncResult* res, GError** e) {
                       return g_drive_stop_finish(G_DRIVE(o), res, e);
                     });
                   },
                   job);
      return;
    }
    mode = MountRelease::Eject;
  }
  if (mode == MountRelease::Eject && g_mount_can_eject(mount)) {
    g_mount_eject_with_operation(mount, flags, operation.get(), nullptr,
                                 [](GObject* s, GAsyncResult* r, gpointer d) {
                                   report_release(s, r, d, [](GObject* o, GAsyncResult* res, GError** e) {
                                     return g_mount_eject_with_operation_finish(G_MOUNT(o), res, e);
                                   });
                                 },
                                 job);
    return;
  }
  g_mount_unmount_with_operation(mount, flags, operation.get(), nullptr,
                                 [](GObject* s, GAsyncResult* r, gpointer d) {
                                   report_release(s, r, d, [](GObject* o, GAsyncResult* res, GError** e) {
                                     return g_mount_unmount_with_operation_finish(G_MOUNT(o), res, e);
                                   });
                                 },
                                 job);
}

}  // namespace

void disconnect_mount(BrowserWindow& window, std::string_view address, MountRelease mode) {
  if (operations_running_anywhere(window))
    return window.show_toast(translate("Finish the current operation before disconnecting."));
  Ref<GMount> mount = mount_for_address(address);
  if (!mount) {
    g_message("win: no mount holds %.*s", static_cast<int>(address.size()), address.data());
    return;
  }
  if (mode != MountRelease::Disconnect) return release_mount(window, mount.get(), mode);
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Disconnect this mount?"), "");
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Disconnect"), DialogButtonStyle::Accent);
  d.present();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, yes, weak, mount](Answer answer) {
    if (answer != yes) return;
    Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    release_mount(BrowserWindow::of(alive.get()), mount.get(), MountRelease::Disconnect);
  });
}

namespace {

void mount_failed(BrowserWindow& window, const std::string& message) {
  Dialog::ask(GTK_WINDOW(window.widget()), translate("Could not mount device"), message);
}

}  // namespace

void mount_volume(BrowserWindow& window, std::string key) {
  mount_volume_root(window, std::move(key), [](BrowserWindow& w, std::string root) {
    if (auto failure = w.navigate_to(root)) w.show_toast(*failure);
  });
}

void mount_volume_root(BrowserWindow& window, std::string key,
                       std::function<void(BrowserWindow&, std::string)> mounted) {
  // A volume has no address of its own until it is mounted.
  Ref<GMountOperation> operation = window_mount_operation(window, "file:///");
  auto monitor = adopt(g_volume_monitor_get());
  mount_volume_by_key(volumes_of(monitor.get()), key, operation.get(),
                      [weak = WeakObject<TwBrowserWindow>(window.widget()), mounted = std::move(mounted), operation,
                       monitor](std::expected<std::string, MountError> root) {
                        finish_mount_operation(operation.get(), !root);
                        Ref<TwBrowserWindow> alive = weak.lock();
                        if (!alive) return g_debug("Failed to upgrade `window`");
                        BrowserWindow& w = BrowserWindow::of(alive.get());
                        if (root) return mounted(w, std::move(*root));
                        const bool quiet = root.error().is_cancelled() ||
                                           g_error_matches(root.error().gio_error(), G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED);
                        if (!quiet) mount_failed(w, root.error().message());
                      });
}

void start_disk_tool(BrowserWindow& window, DiskTool tool, std::string target) {
  auto* start = new ToolStart{WeakObject<TwBrowserWindow>(window.widget()), tool, std::move(target),
                              running_in_flatpak(), std::nullopt};
  GTask* task = tw::task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* start = static_cast<ToolStart*>(g_task_get_task_data(G_TASK(result)));
                             if (!start->message) return;
                             if (Ref<TwBrowserWindow> alive = start->window.lock())
                               BrowserWindow::of(alive.get()).show_toast(*start->message);
                           },
                           nullptr);
  g_task_set_task_data(task, start, [](gpointer data) { delete static_cast<ToolStart*>(data); });
  tw::task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* start = static_cast<ToolStart*>(data);
    start->message = run_disk_tool(start->tool, start->target, host_root_prefix(start->sandboxed), start->sandboxed);
    tw::task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

void local_path_for_tool(BrowserWindow& window, DiskTool tool, std::string_view address) {
  const std::string text(address);
  auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(text.c_str())
                                                         : g_file_new_for_path(text.c_str()));
  gchar* path = g_file_get_path(file.get());
  if (path == nullptr) return window.show_toast(translate("This tool needs a location on this computer."));
  std::string target = path;
  g_free(path);
  start_disk_tool(window, tool, std::move(target));
}

// The window's network places, as far as this window knows them: the saved shares.
std::vector<std::string> network_place_labels(BrowserWindow& window) {
  std::vector<std::string> labels;
  if (window.context() == nullptr) return labels;
  for (const Bookmark& share : AppContext::of(window.context()).settings()->copy_data().shares) labels.push_back(share.label);
  return labels;
}

void activate_map_network_location(BrowserWindow& window, const ActionCall&) {
  const auto labels = network_place_labels(window);
  TwDialog* dialog =
      map_network_drive_dialog(GTK_WINDOW(window.widget()), labels, window.preferences_snapshot().show_drive_letters);
  Dialog::of(dialog).present();
}

void activate_add_network_location(BrowserWindow& window, const ActionCall&) {
  Dialog::of(add_network_location_dialog(GTK_WINDOW(window.widget()))).present();
}

void activate_keep_in_network(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // The label the window knows the place by stays with it.
  std::string label;
  if (const auto key = smb_share_of(*address); key && window.context() != nullptr) {
    for (const Bookmark& share : AppContext::of(window.context()).settings()->copy_data().shares)
      if (smb_share_of(share.uri) == key) {
        label = share.label;
        break;
      }
  }
  change_saved_location(window, *address, label, false);
}

void activate_remove_saved_location(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) change_saved_location(window, *address, "", true);
}

void activate_open_in_disks(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // The disk tool can repartition or format what an operation is writing to.
  if (busy_reason(window)) return window.show_toast(translate("Finish the current file operation before opening Disks."));
  const auto device = drive_device_path(*address);
  if (!device) return window.show_toast(translate("Disks cannot open this drive."));
  start_disk_tool(window, DiskTool::Disks, *device);
}

void activate_mount_disk_image(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // The menu offers it for the selected image only.
  if (!selection_holds_address(window, *address)) return refuse_parameter(call, "not a selected item");
  local_path_for_tool(window, DiskTool::DiskImageMounter, *address);
}

void activate_format_drive(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // An operation in any window of the program may be writing to the drive.
  if (busy_reason(window)) return window.show_toast(translate("Finish the current operation before formatting."));
  const auto device = drive_device_path(*address);
  if (!device) return window.show_toast(translate("This drive cannot be formatted."));
  if (auto refused = drive_format_blocked_reason(window, *address)) return window.show_toast(*refused);
  Ref<GMount> mount = shown_mount_of(*address);
  if (!mount) return window.show_toast(translate("This drive cannot be formatted."));
  GLibPtr<char> name{g_mount_get_name(mount.get())};
  std::optional<std::string> uuid;
  if (auto volume = Ref<GVolume>::adopt(g_mount_get_volume(mount.get())))
    if (GLibPtr<char> id{g_volume_get_uuid(volume.get())}; id) uuid = id.get();
  format_probe_task(window, *address, *device, name ? name.get() : *address, std::move(mount), std::move(uuid));
}

// The work of these belongs to parts of the window not built yet.
void activate_network_discovery_help(BrowserWindow& window, const ActionCall&) {
  show_help(window, "Turning on network discovery");
}
void activate_dismiss_network_info_bar(BrowserWindow& window, const ActionCall&) {
  // The reason stays: the next Network page load shows it again.
  window_network(window)->dismiss_discovery_problem();
  refresh_network_notice(window);
}
void activate_sign_out(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) sign_out_server(window, *address);
}
void activate_rename_drive(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  prepare_drive_rename(window, *address, drive_device_path(*address), shown_mount_of(*address));
}

namespace {

// What may be let go at an outside request: a mount's root or one of the window's network
// places, never any place inside a mount (which would take the whole mount with it).
std::optional<std::string> releasable_address(BrowserWindow& window, const ActionCall& call) {
  auto address = string_parameter(call.parameter);
  if (!address) return std::nullopt;
  // While an operation runs the refusal says so, whatever the address names.
  if (operations_running_anywhere(window)) return address;
  auto monitor = adopt(g_volume_monitor_get());
  if (is_mount_root(mounts_of(monitor.get()), *address)) return address;
  for (const NetworkPlaceRecord& place : window.network_places())
    if (same_network_location(place.address, *address)) return address;
  refuse_parameter(call, "not the root of a volume or a network place");
  return std::nullopt;
}

}  // namespace

void activate_disconnect(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = releasable_address(window, call)) disconnect_mount(window, *address, MountRelease::Disconnect);
}
void activate_eject(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = releasable_address(window, call)) disconnect_mount(window, *address, MountRelease::Eject);
}
void activate_safely_remove(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = releasable_address(window, call))
    disconnect_mount(window, *address, MountRelease::SafelyRemove);
}

}  // namespace tw
