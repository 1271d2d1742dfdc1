/*
 * Handles the actions on drives and network places: mounting, letting go, saving, formatting and
 * opening in disk tools. Letting go runs from release_at_request through disconnect_mount to
 * start_unmount, which moves tabs off the mount, and ends in finish_unmount, which either brings
 * them back or tidies up. Requests that need the shared volume monitor are put off until it is
 * ready and then start again from the top. Mounts, settings writes and disk tools finish later, so
 * their callbacks hold the window weakly and do nothing to it once it is gone.
 */
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/file_ops/running.hpp"

#include <memory>
#include <utility>

#include "tw-core/base/handoff.hpp"
#include "tw-core/base/main_context.hpp"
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
#include "tw-app/window/actions/drive_letters.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/monitor_wait.hpp"
#include "tw-app/window/network_facts.hpp"
#include "tw-app/window/unmounting.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-core/network/network_tree.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/network/volumes.hpp"

namespace tw {
namespace {

// Adds or relabels a saved place, or deletes it when `remove` is set. The change is applied
// through update_settings; success is silent, and a failure becomes a toast if the window still
// exists.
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

// Everything one disk tool launch carries between threads. It is filled before the worker starts,
// the worker writes only `message`, and the window reference is locked only in the completion
// callback. The task owns it and deletes it.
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
  // A window that belongs to no application gives null here, which leaves the list empty, so only
  // the window's own operations count. Other kinds of window in the list are passed over.
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  for (GList* l = application ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next)
    if (TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data)))
      if (BrowserWindow::of(each).file_operations_running()) return true;
  return false;
}

void mount_failed(BrowserWindow& window, const std::string& message) {
  window.show_alert(translate("Could not mount device"), message);
}

// The home folder as a URI, or the file system root when its path cannot be converted.
std::string home_file_address() {
  GLibPtr<char> uri(g_filename_to_uri(g_get_home_dir(), nullptr, nullptr));
  return uri ? uri.get() : "file:///";
}

// Empty when the window has no application context.
std::string start_location_of(BrowserWindow& window) {
  return window.context() != nullptr ? AppContext::of(window.context()).start_location() : std::string();
}

std::string failure_detail(const MountError& error, const std::string& drive) {
  // The cause may be null for an error that did not come from GIO; g_error_matches then returns
  // false and the error's own message is used.
  const GError* cause = error.gio_error();
  if (g_error_matches(cause, G_IO_ERROR, G_IO_ERROR_BUSY))
    return translate_format("'{drive}' is currently in use.", {{"drive", drive}}) + "\n\n" +
           translate("Save any open files on this disc, and then close the files or programs using the files before trying again.");
  return error.message();
}

void show_unmount_failure(BrowserWindow& window, UnmountKind kind, const MountError& error, const std::string& drive) {
  // A cancelled release was the user's own choice and gets no alert.
  if (error.is_cancelled()) return;
  const char* title = kind == UnmountKind::Disconnect ? "Could not disconnect"
                      : kind == UnmountKind::Eject    ? "Could not eject"
                                                      : "Could not safely remove";
  window.show_alert(translate(title), failure_detail(error, drive));
}

// The mapped drives on the mount, taken while it is there: once it is gone none is mounted.
std::vector<std::string> mapped_places_on(BrowserWindow& window, const std::string& root) {
  std::vector<std::string> out;
  // A place counts as a mapped drive only through its title: a connected "Projects (Z:)" under the
  // root is taken, a plain "Projects" is not.
  for (const NetworkPlaceRecord& place : window.network_places())
    if (place.connected && !drive_letter_of_label(place.title).empty() && is_same_or_under(place.address, root))
      out.push_back(place.address);
  return out;
}

// Mapped drives on the mount lose their letter: the letter was the mount's.
void forget_mapped_places(BrowserWindow& window, const std::string& root, const std::vector<std::string>& mapped) {
  // An empty label with `remove` false keeps the place saved but takes away its title, and with it
  // the letter that drive_letter_of_label would find. The letter can then be offered again.
  for (const std::string& address : mapped) change_saved_location(window, address, "", false);
  if (window.context() != nullptr) AppContext::of(window.context()).forget_network_location(root);
}

// Ends a release, whether it succeeded, failed or was refused at the start. `moves` says which
// tabs were moved off, and `mapped` must have been gathered before the release.
void finish_unmount(BrowserWindow& window, const std::string& root, const std::string& drive, UnmountKind kind,
                    const std::expected<void, MountError>& outcome, const TabMoves& moves,
                    const std::vector<std::string>& mapped) {
  if (!outcome) {
    // The mount is still there, so the tabs go back to it before the alert opens.
    return_moved_tabs(window, moves);
    return show_unmount_failure(window, kind, outcome.error(), drive);
  }
  const TabState* active = window.tabs().active_tab();
  // Read before the panes are reset, because the reset may change what the active tab shows.
  const bool active_was_inside = active != nullptr && is_same_or_under(active->history.current().address, root);
  reset_panes_showing(window, [&](const std::string& address) { return is_same_or_under(address, root); });
  // With this preference on, the active tab leaves only if it was inside the mount, and goes to
  // its fallback address. With it off, a disconnect shows the network page wherever the active tab
  // was, while an eject or safe removal shows tw:pc only if the tab was inside.
  if (window.preferences_snapshot().return_before_mount_on_unmount) {
    if (kind == UnmountKind::Disconnect) forget_mapped_places(window, root, mapped);
    if (active_was_inside)
      navigate_or_toast(window, fallback_address(*active, root, start_location_of(window), home_file_address()));
  } else if (kind == UnmountKind::Disconnect) {
    forget_mapped_places(window, root, mapped);
    navigate_or_toast(window, "network:///");
  } else if (active_was_inside) {
    navigate_or_toast(window, "tw:pc");
  }
  if (kind == UnmountKind::SafelyRemove)
    window.show_toast(translate("Safe To Remove Hardware") + "\n" +
                      translate_format("The '{label}' device can now be safely removed from the computer.",
                                       {{"label", drive}}));
}

void start_unmount(BrowserWindow& window, const std::string& address, UnmountKind kind);

// The question while programs hold the drive. GVfs takes choice 0 for "Unmount Anyway", so only
// "Continue", under the data-loss warning, sends it; "Try Again" aborts and asks once more.
struct InUseState {
  TwDialog* dialog = nullptr;
  bool again = false;
};

void ask_in_use(BrowserWindow& window, GMountOperation* operation, const std::shared_ptr<InUseState>& state,
                const std::string& drive) {
  const std::string message =
      translate_format("'{drive}' is currently in use.", {{"drive", drive}}) + "\n\n" +
      translate("Save any open files on this disc, and then close the files or programs using the files before trying again.") +
      "\n\n" + translate("If you choose to continue, the files will be closed, which might cause data to be lost.");
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), "Tidewell", message);
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned again = d.add_response(translate("Try Again"), DialogButtonStyle::Bordered);
  const unsigned go_on = d.add_response(translate("Continue"), DialogButtonStyle::Bordered);
  // Set before the dialog is shown, so a withdrawn question can find it and the answer below can
  // tell whether it is still the current one.
  state->dialog = dialog;
  d.present();
  d.run([state, dialog, again, go_on, operation = share(operation)](Answer answer) {
    if (state->dialog != dialog) return;  // the system withdrew its question
    // Cleared before closing, so closing the dialog cannot lead to a second reply to the same
    // question.
    state->dialog = nullptr;
    if (answer) Dialog::of(dialog).close();
    if (answer == go_on) {
      g_mount_operation_set_choice(operation.get(), 0);
      return g_mount_operation_reply(operation.get(), G_MOUNT_OPERATION_HANDLED);
    }
    // Stored before the reply, because the reply ends the operation and the callback in
    // start_unmount then reads it. Any answer but "Continue", an empty one included, aborts.
    state->again = answer == again;
    g_mount_operation_reply(operation.get(), G_MOUNT_OPERATION_ABORTED);
  });
}

// A mount operation for letting go: it asks only the in-use question.
Ref<GMountOperation> unmount_operation(BrowserWindow& window, const std::shared_ptr<InUseState>& state,
                                       const std::string& drive) {
  // Both handlers share `state`, so a question opened by the first can be closed by the second.
  Ref<GMountOperation> operation = adopt(g_mount_operation_new());
  WeakObject<TwBrowserWindow> weak(window.widget());
  connect(operation.get(), "show-processes", [weak, state, drive](GMountOperation* op, gchar*, GArray*, GStrv) {
    // Keeps the signal's default handler from answering the question as well.
    g_signal_stop_emission_by_name(op, "show-processes");
    // The signal can come again while the question is open, for instance with a new list of
    // processes; one dialog is enough.
    if (state->dialog != nullptr) return;
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
    ask_in_use(BrowserWindow::of(alive.get()), op, state, drive);
  }).release();
  connect(operation.get(), "aborted", [state](GMountOperation*) {
    // The pointer is emptied before the dialog closes, so its answer handler sees that the
    // question was withdrawn and sends no reply.
    if (TwDialog* dialog = std::exchange(state->dialog, nullptr)) Dialog::of(dialog).close();
  }).release();
  return operation;
}

// The drive as the window's drive list names it (a safe text), the innermost that holds the
// address; the address itself when none does.
std::string drive_name_of(BrowserWindow& window, const std::string& address) {
  const Environment env = location_environment(window);
  const DriveName* best = nullptr;
  for (const DriveName& drive : env.drives)
    if (!drive.display_name.empty() && is_same_or_under(address, drive.root_address) &&
        (best == nullptr || is_same_or_under(drive.root_address, best->root_address)))
      best = &drive;
  return best != nullptr ? best->display_name : address;
}

// Moves the tabs off the mount, then lets it go.
void start_unmount(BrowserWindow& window, const std::string& address, UnmountKind kind) {
  // Carries out one release from lookup to callback. The tabs leave first, because a view still
  // open on the mount could keep it busy; finish_unmount returns them if the release fails.
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  // Busy again at every start: an operation may have begun while a question was open.
  auto mount = find_user_mount(mounts_of(monitor.get()), address, operations_running_anywhere(window));
  const std::string drive = drive_name_of(window, address);
  // The address may lie deep inside the mount. From here on the mount's own root is used, so tabs
  // elsewhere on the same mount are moved too; without a mount the address itself stands in.
  std::string root = address;
  if (mount) {
    Ref<GFile> root_file = adopt(g_mount_get_root(mount->get()));
    if (GLibPtr<char> root_uri(g_file_get_uri(root_file.get())); root_uri) root = root_uri.get();
  }
  TabMoves moves;
  // With the preference on, a fallback is worked out for each tab from its own state, the start
  // location and the home folder. Otherwise every tab on the mount goes to the home folder.
  if (window.preferences_snapshot().return_before_mount_on_unmount) {
    const std::string first = start_location_of(window);
    const std::string second = home_file_address();
    moves = move_tabs_off(window, root, [&](const TabState& tab) { return fallback_address(tab, root, first, second); });
  } else {
    const std::string home = home_file_address();
    moves = move_tabs_off(window, root, [&](const TabState&) { return home; });
  }
  // No mount to let go, or an operation that began meanwhile: the refusal comes as a failed
  // letting go does, on a later turn, and the tabs come back.
  if (!mount)
    return post_to_context(nullptr, [weak = WeakObject<TwBrowserWindow>(window.widget()), root, drive, kind,
                                     moves = std::move(moves), error = std::move(mount.error())] {
      if (Ref<TwBrowserWindow> alive = weak.lock())
        finish_unmount(BrowserWindow::of(alive.get()), root, drive, kind, std::unexpected(error), moves, {});
    });
  std::vector<std::string> mapped = mapped_places_on(window, root);
  // The callback below holds both this state and the operation, so they last until the release has
  // ended.
  auto in_use = std::make_shared<InUseState>();
  Ref<GMountOperation> operation = unmount_operation(window, in_use, drive);
  run_volume_action(mount->get(), kind, operation.get(),
                    [weak = WeakObject<TwBrowserWindow>(window.widget()), operation, in_use, address, root, drive,
                     kind, moves = std::move(moves), mapped = std::move(mapped)](std::expected<void, MountError> outcome) {
                      Ref<TwBrowserWindow> alive = weak.lock();
                      if (!alive) return;
                      BrowserWindow& w = BrowserWindow::of(alive.get());
                      finish_unmount(w, root, drive, kind, outcome, moves, mapped);
                      // finish_unmount has already put the tabs back, so the new attempt moves
                      // them afresh. It starts from the original address and looks the mount up
                      // again, as it may have changed while the question was open.
                      if (!outcome && in_use->again) start_unmount(w, address, kind);
                    });
}

}  // namespace

// Checks for running operations, waits for the monitor, and then either starts the release or asks
// first. Only Disconnect asks, since it also takes the mount away from other programs; the other
// modes go straight to start_unmount.
void disconnect_mount(BrowserWindow& window, std::string_view address, MountRelease mode) {
  if (operations_running_anywhere(window))
    return window.show_toast(translate("Finish the current operation before disconnecting."));
  const std::string target(address);
  // Which mount holds the place is known once the shared monitor is: wait for it, never here.
  if (later_when_volume_monitor_ready(window, [target, mode](BrowserWindow& w) { disconnect_mount(w, target, mode); }))
    return;
  if (mode != MountRelease::Disconnect) return start_unmount(window, target, mode);
  const std::string message = location_title(location_environment(window), target) + "\n\n" +
                              translate("Close files using this mount first. This disconnects the session mount for other applications too.");
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Disconnect this mount?"), message);
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Disconnect"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  // The window may be gone by the time the question is answered, so the answer looks it up again
  // instead of keeping the reference it was given.
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, yes, weak, target](Answer answer) {
    if (answer != yes) return;
    Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    start_unmount(BrowserWindow::of(alive.get()), target, MountRelease::Disconnect);
  });
}

// Mounts the volume and opens its root in the window; a refused navigation is shown as a toast.
void mount_volume(BrowserWindow& window, std::string key) {
  mount_volume_root(window, std::move(key), [](BrowserWindow& w, std::string root) {
    if (auto failure = w.navigate_to(root)) w.show_toast(*failure);
  });
}

void mount_volume_root(BrowserWindow& window, std::string key,
                       std::function<void(BrowserWindow&, std::string)> mounted) {
  // A volume has no address of its own until it is mounted.
  if (later_when_volume_monitor_ready(window, [key, mounted](BrowserWindow& w) { mount_volume_root(w, key, mounted); }))
    return;
  Ref<GMountOperation> operation = window_mount_operation(window, "file:///");
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  // The callback holds the operation and the monitor, which keeps both alive until the mount has
  // finished.
  mount_volume_by_key(volumes_of(monitor.get()), key, operation.get(),
                      [weak = WeakObject<TwBrowserWindow>(window.widget()), mounted = std::move(mounted), operation,
                       monitor](std::expected<std::string, MountError> root) {
                        // Runs before the window is looked up, so the operation is finished even
                        // when its window has closed.
                        finish_mount_operation(operation.get(), !root);
                        Ref<TwBrowserWindow> alive = weak.lock();
                        if (!alive) return g_debug("Failed to upgrade `window`");
                        BrowserWindow& w = BrowserWindow::of(alive.get());
                        if (root) return mounted(w, std::move(*root));
                        // FAILED_HANDLED means that a helper has already told the user about the
                        // failure, so an alert would only repeat it. A cancelled mount is quiet
                        // for the same reason as a cancelled release.
                        const bool quiet = root.error().is_cancelled() ||
                                           g_error_matches(root.error().gio_error(), G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED);
                        if (!quiet) mount_failed(w, root.error().message());
                      });
}

// Starts the tool on a worker thread so that a slow launch does not block the window. A message
// from run_disk_tool comes back as a toast; without one nothing is shown.
void start_disk_tool(BrowserWindow& window, DiskTool tool, std::string target) {
  // The sandbox check is made here once, and the worker uses the stored result for both the path
  // prefix and the launch.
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
  // The data has to be attached before the thread starts, since the worker and the completion
  // callback both reach it through the task.
  g_task_set_task_data(task, start, [](gpointer data) { delete static_cast<ToolStart*>(data); });
  tw::task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* start = static_cast<ToolStart*>(data);
    start->message = run_disk_tool(start->tool, start->target, host_root_prefix(start->sandboxed), start->sandboxed);
    tw::task_return_boolean(task, TRUE);
  });
  // The running thread holds its own reference to the task, so the one from its creation can go.
  g_object_unref(task);
}

void local_path_for_tool(BrowserWindow& window, DiskTool tool, std::string_view address) {
  const std::string text(address);
  // An address is a URI: an empty or relative text names no place here (as a path it would be
  // the current folder).
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(text.c_str()));
  // Null for a place with no path in the local file system, as can happen with a remote address.
  gchar* path = g_file_get_path(file.get());
  if (path == nullptr) return window.show_toast(translate("This tool needs a location on this computer."));
  std::string target = path;
  g_free(path);
  start_disk_tool(window, tool, std::move(target));
}

// The labels of the window's network places, saved or for this run only: each may hold a letter.
std::vector<std::string> network_place_labels(BrowserWindow& window) {
  std::vector<std::string> labels;
  for (const NetworkPlaceRecord& place : window.network_places()) labels.push_back(place.title);
  return labels;
}

void activate_map_network_location(BrowserWindow& window, const ActionCall&) {
  // The dialog takes a view of these labels, so they are held in a variable until it has been
  // built.
  const auto labels = network_place_labels(window);
  TwDialog* dialog =
      map_network_drive_dialog(GTK_WINDOW(window.widget()), labels, window.preferences_snapshot().show_drive_letters);
  Dialog::of(dialog).present();
}

void activate_add_network_location(BrowserWindow& window, const ActionCall&) {
  Dialog::of(add_network_location_dialog(GTK_WINDOW(window.widget()))).present();
}

// Saves a place under the title it already has in the window. Without a match the label stays
// empty, as it does for an address that names no SMB share.
void activate_keep_in_network(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // The label the window knows the place by stays with it.
  std::string label;
  if (const auto key = smb_share_of(*address)) {
    for (const NetworkPlaceRecord& place : window.network_places())
      if (smb_share_of(place.address) == key) {
        label = place.title;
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
  // The Disks tool is started with the device path, not with a folder path as the image mounter
  // is.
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

// Checks from the general to the particular: a blocked format, then the device, then the mount,
// each with its own toast. Only when all three pass is the drive handed to format_probe_task.
void activate_format_drive(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address) return;
  // An operation in any window of the program may be writing to the drive.
  // A format already running is named before the drive is looked at, whatever the drive.
  if (auto refused = drive_format_blocked_reason(window, *address)) return window.show_toast(*refused);
  const auto device = drive_device_path(*address);
  if (!device) return window.show_toast(translate("This drive cannot be formatted."));
  Ref<GMount> mount = shown_mount_of(*address);
  if (!mount) return window.show_toast(translate("This drive cannot be formatted."));
  GLibPtr<char> name{g_mount_get_name(mount.get())};
  // Stays empty when the mount has no volume or the volume reports no UUID; the format goes on
  // either way.
  std::optional<std::string> uuid;
  if (auto volume = Ref<GVolume>::adopt(g_mount_get_volume(mount.get())))
    if (GLibPtr<char> id{g_volume_get_uuid(volume.get())}; id) uuid = id.get();
  // A mount without a name is called by its address. The mount reference is handed over and must
  // not be used after this call.
  format_probe_task(window, *address, *device, name ? name.get() : *address, std::move(mount), std::move(uuid));
}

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
  // Both lookups are passed on as they come; a missing device path or mount is not refused here.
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
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  if (is_mount_root(mounts_of(monitor.get()), *address)) return address;
  // A network place may be released even when its address is not the root of a mount, as with a
  // mapped folder below a share.
  for (const NetworkPlaceRecord& place : window.network_places())
    if (same_network_location(place.address, *address)) return address;
  refuse_parameter(call, "not the root of a volume or a network place");
  return std::nullopt;
}

// An outside request made while the shared monitor is still being made waits for it: only then
// is it known whether the address is a mount's root.
void release_at_request(BrowserWindow& window, const ActionCall& call, MountRelease mode) {
  if (call.parameter != nullptr) {
    // The caller's parameter may be gone before the monitor is ready, so the waiting call holds
    // its own reference; the shared pointer lets the lambda be copied and drops the reference with
    // the last copy.
    std::shared_ptr<GVariant> parameter(g_variant_ref(call.parameter), g_variant_unref);
    if (later_when_volume_monitor_ready(window, [action = call.action, parameter, mode](BrowserWindow& w) {
          release_at_request(w, ActionCall{action, nullptr, parameter.get()}, mode);
        }))
      return;
  }
  // Reached once the monitor is ready, or at once without a parameter. A refused address ends
  // here, since releasable_address has already reported it.
  if (const auto address = releasable_address(window, call)) disconnect_mount(window, *address, mode);
}

}  // namespace

void activate_disconnect(BrowserWindow& window, const ActionCall& call) {
  release_at_request(window, call, MountRelease::Disconnect);
}
void activate_eject(BrowserWindow& window, const ActionCall& call) { release_at_request(window, call, MountRelease::Eject); }
void activate_safely_remove(BrowserWindow& window, const ActionCall& call) {
  release_at_request(window, call, MountRelease::SafelyRemove);
}

}  // namespace tw
