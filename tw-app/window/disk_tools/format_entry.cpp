/*
 * Carries a format from the first question to the final toast through callbacks on shared state. A
 * Probe passes through the system bus, the drive record and one question per file system, then
 * opens the dialog. A start in the dialog makes a FormatRun, which is confirmed, checked against
 * other work and handed to the format service. From then on the context's format count is raised,
 * and the application held if the window has one, until format_done undoes both. Windows and
 * dialogs are referenced weakly, so later steps look them up again.
 */
#include "tw-app/window/disk_tools/format_entry.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/format_drive/format_dialog.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/unmounting.hpp"
#include "tw-core/drives/busy_drives.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/mount_places.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// State of one probe, kept alive by the callback that is waiting. A set failure ends the probe
// with a toast; otherwise kinds move from to_ask to available as the answers come in.
struct Probe {
  WeakObject<TwBrowserWindow> window;
  std::string address;
  std::string device;
  std::string drive_name;
  Ref<GMount> mount;
  std::optional<std::string> volume_uuid;
  Ref<GDBusConnection> bus;
  std::optional<DriveFormatError> failure;
  DriveRecord record;
  std::vector<FileSystemKind> to_ask;
  std::vector<FileSystemKind> available;
};

// Shows the outcome in a window of the application when the Format dialog is gone.
void toast_in_any_window(const WeakObject<TwBrowserWindow>& window, GApplication* application, const std::string& text) {
  // The window that started the work is preferred, then the first browser window in the
  // application's list. With no application or no such window the text is not shown.
  if (Ref<TwBrowserWindow> alive = window.lock()) return BrowserWindow::of(alive.get()).show_toast(text);
  if (application == nullptr) return;
  for (GList* l = gtk_application_get_windows(GTK_APPLICATION(application)); l != nullptr; l = l->next)
    if (TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data))) return BrowserWindow::of(each).show_toast(text);
}

// State of one confirmed or still unconfirmed start. The fields held and formats are filled after
// OK, so format_done may run only for a run that got that far.
struct FormatRun {
  WeakObject<TwBrowserWindow> window;
  std::string address;
  WeakObject<TwDialog> dialog;
  Ref<GDBusConnection> bus;
  DriveRecord record;
  std::string drive_name;
  FormatRequest request;
  Ref<GApplication> held;
  std::shared_ptr<std::atomic<int>> formats;
};

// The count goes down first, so other formats are no longer refused by the time the outcome is
// shown. A failure stays in the dialog if that is still visible; success closes it and goes to a
// toast. Each call must match one fetch_add in format_drive_task.
void format_done(std::shared_ptr<FormatRun> run, FormatResult result) {
  run->formats->fetch_sub(1);
  const std::string text = result ? format_finished_message(run->drive_name, result->note) : result.error().message();
  Ref<TwDialog> dialog = run->dialog.lock();
  if (dialog && gtk_widget_get_visible(GTK_WIDGET(dialog.get()))) {
    Dialog& d = Dialog::of(dialog.get());
    d.set_buttons_sensitive(std::nullopt);
    if (!result) {
      d.end_busy_with_error(text);
    } else {
      d.close();
      toast_in_any_window(run->window, run->held.get(), text);
    }
  } else {
    toast_in_any_window(run->window, run->held.get(), text);
  }
  // The release comes last, since the program may end once its last hold and window are gone.
  if (run->held) g_application_release(run->held.get());
}

// Asks for confirmation on top of the Format dialog. Anything but OK leaves that dialog as it was,
// with no count raised and no hold taken.
void format_drive_task(std::shared_ptr<FormatRun> run) {
  Ref<TwDialog> dialog = run->dialog.lock();
  if (!dialog) return;
  TwDialog* confirm = Dialog::create(
      GTK_WINDOW(dialog.get()), translate("Format this drive?"),
      translate("WARNING: Formatting will erase ALL data on this disk.\nTo format the disk, click OK. To quit, click "
                "CANCEL."));
  Dialog& c = Dialog::of(confirm);
  c.add_cancel_button();
  const unsigned ok = c.add_response(translate("OK"), DialogButtonStyle::Danger);
  c.present();
  c.run([run, confirm, ok](Answer answer) {
    if (!answer) return;
    gtk_window_destroy(GTK_WINDOW(confirm));
    if (answer != ok) return;
    // The question may have stood open for a while, so the window and the dialog are looked up
    // again.
    Ref<TwBrowserWindow> alive = run->window.lock();
    Ref<TwDialog> shown = run->dialog.lock();
    if (!alive || !shown) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // Checked after OK because a file operation, another format or a rename may have begun while
    // the question was open. The reason is shown in the Format dialog, which stays open.
    if (auto refused = drive_format_blocked_reason(w, run->address))
      return Dialog::of(shown.get()).end_busy_with_error(*refused);
    TwAppContext* context = w.context();
    if (context == nullptr) return;
    // Other windows refuse formats, renames and file changes while this count is up, and the
    // program stays running even when every window closes.
    run->formats = AppContext::of(context).drive_formats;
    // Raised before format_drive is called, in the same turn as the check above, so a second
    // window cannot pass its own check in between.
    run->formats->fetch_add(1);
    if (GtkApplication* application = gtk_window_get_application(GTK_WINDOW(w.widget()))) {
      // The run keeps its own reference to the application, because format_done must release the
      // hold even when the window it came from is gone.
      run->held = Ref<GApplication>::share(G_APPLICATION(application));
      g_application_hold(run->held.get());
    }
    Dialog& d = Dialog::of(shown.get());
    d.run_busy(translate("Formatting…"), BusyTask{[] {}, {}});
    d.set_buttons_sensitive(DialogOperation{adopt(g_cancellable_new()), std::make_shared<std::atomic<bool>>(false)});
    // The format unmounts the drive: its tabs go as for any mount that goes away.
    format_drive(run->bus.get(), run->record, run->request,
                 [run](FormatResult result) { format_done(run, std::move(result)); });
  });
}

// The start handler copies what it needs instead of keeping the probe, so an open dialog does not
// hold on to the mount.
void show_format_dialog(BrowserWindow& window, std::shared_ptr<Probe> probe) {
  if (probe->available.empty())
    return window.show_toast(translate("No program to make a file system is installed on this computer."));
  const WeakObject<TwBrowserWindow> weak(window.widget());
  TwDialog* dialog = build_format_dialog(
      GTK_WINDOW(window.widget()), probe->drive_name, probe->record, probe->available,
      [weak, bus = probe->bus, record = probe->record, name = probe->drive_name,
       address = probe->address](TwDialog* shown, FormatRequest request) {
        if (!weak.lock()) return;
        // A new run for each start: after a failure the dialog is still there and can start again
        // without the earlier run's state.
        auto run = std::make_shared<FormatRun>();
        run->window = weak;
        run->address = address;
        run->dialog = WeakObject<TwDialog>(shown);
        run->bus = bus;
        run->record = record;
        run->drive_name = name;
        run->request = std::move(request);
        format_drive_task(std::move(run));
      });
  Dialog::of(dialog).present();
}

// Successful and failed probes both end here, so the failure is tested before the record is used.
void probe_finished(std::shared_ptr<Probe> probe) {
  Ref<TwBrowserWindow> alive = probe->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  BrowserWindow& window = BrowserWindow::of(alive.get());
  if (probe->failure) return window.show_toast(probe->failure->message());
  // The drive may have gone, or another taken its place, while the service answered.
  const auto mounts = volume_monitor();
  // Compares mount objects, not names: a drive that was unmounted and mounted again has a new
  // object and counts as gone. The probe's own reference keeps the old address from being reused
  // for another mount.
  const bool still = std::ranges::any_of(mounts, [&](const Ref<GMount>& m) { return m.get() == probe->mount.get(); });
  // The identifier is compared only when the mount supplied one; without it the mount check alone
  // decides.
  if (!still || (probe->volume_uuid && *probe->volume_uuid != probe->record.uuid))
    return window.show_toast(DriveFormatError{DriveFormatError::Kind::NoLongerConnected, {}, nullptr}.message());
  show_format_dialog(window, std::move(probe));
}

// Asks about one kind at a time and calls itself from the answer, so available keeps the asking
// order. With two kinds it runs three times, and the third call finds the list empty and finishes.
void ask_next_file_system(std::shared_ptr<Probe> probe) {
  if (probe->to_ask.empty()) return probe_finished(std::move(probe));
  // Copied before the erase, which would invalidate a reference to the front element.
  const FileSystemKind kind = probe->to_ask.front();
  probe->to_ask.erase(probe->to_ask.begin());
  can_format(probe->bus.get(), kind, [probe, kind](bool available) {
    if (available) probe->available.push_back(kind);
    ask_next_file_system(probe);
  });
}

}  // namespace

std::optional<std::string> format_blocked_reason(BrowserWindow& window) {
  if (busy_reason(window)) return translate("Finish the current operation before formatting.");
  // The count belongs to the application context, so a format started in one window blocks the
  // others too.
  if (TwAppContext* context = window.context(); context != nullptr && AppContext::of(context).drive_formats->load() > 0)
    return translate("Wait until the drive is formatted, then try again.");
  return std::nullopt;
}

std::optional<std::string> drive_format_blocked_reason(BrowserWindow& window, std::string_view address) {
  if (auto refused = format_blocked_reason(window)) return refused;
  // A drive whose rename runs is about to be unmounted and mounted again.
  if (busy_drives_contains(busy_drives(), address))
    return DriveFormatError{DriveFormatError::Kind::DeviceBusy, {}, nullptr}.message();
  return std::nullopt;
}

// The reason for a failed mount goes to the debug log, while the user's text says only that
// mounting failed.
std::string format_finished_message(std::string_view drive, const std::optional<std::string>& mount_failure) {
  const std::string name(drive);
  if (!mount_failure) return fill_placeholders(translate("{drive} is formatted."), {{"drive", name}});
  g_debug("%s", (name + " was not mounted again: " + *mount_failure).c_str());
  return fill_placeholders(translate("{drive} is formatted, but could not be mounted again."), {{"drive", name}});
}

// The bound is inclusive: a drive of exactly 67108864 bytes is asked about Fat, one byte less is
// not. Other kinds have no lower bound.
std::vector<FileSystemKind> file_systems_to_ask(std::uint64_t size) {
  std::vector<FileSystemKind> out;
  for (FileSystemKind kind : kFileSystemKinds)
    if (kind != FileSystemKind::Fat || size >= kFatOfferedFrom) out.push_back(kind);
  return out;
}

void format_probe_task(BrowserWindow& window, std::string address, std::string device, std::string drive_name,
                       Ref<GMount> mount, std::optional<std::string> volume_uuid) {
  auto probe = std::make_shared<Probe>();
  probe->window = WeakObject<TwBrowserWindow>(window.widget());
  probe->address = std::move(address);
  probe->device = std::move(device);
  probe->drive_name = std::move(drive_name);
  probe->mount = std::move(mount);
  probe->volume_uuid = std::move(volume_uuid);
  // GLib passes a single pointer to the callback, so the shared pointer travels in a heap box. The
  // callback moves it out and deletes the box at once, before any of its returns.
  auto* held = new std::shared_ptr<Probe>(std::move(probe));
  g_bus_get(
      G_BUS_TYPE_SYSTEM, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::shared_ptr<Probe> probe = std::move(*static_cast<std::shared_ptr<Probe>*>(data));
        delete static_cast<std::shared_ptr<Probe>*>(data);
        GError* error = nullptr;
        probe->bus = adopt(g_bus_get_finish(result, &error));
        if (!probe->bus) {
          probe->failure = DriveFormatError{DriveFormatError::Kind::ServiceUnavailable, error->message, nullptr};
          g_error_free(error);
          return probe_finished(std::move(probe));
        }
        resolve_drive_record(probe->bus.get(), probe->device, [probe](DriveRecordResult record) {
          if (!record) {
            probe->failure = record.error();
            return probe_finished(probe);
          }
          probe->record = *record;
          // The list depends on the drive's size, so the questions can start only after the record
          // has arrived.
          probe->to_ask = file_systems_to_ask(record->size);
          ask_next_file_system(probe);
        });
      },
      held);
}

}  // namespace tw
