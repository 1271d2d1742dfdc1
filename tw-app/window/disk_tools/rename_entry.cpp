#include "tw-app/window/disk_tools/rename_entry.hpp"

#include <algorithm>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/format_drive/format_dialog.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/disk_tools/format_entry.hpp"
#include "tw-app/window/unmounting.hpp"
#include "tw-core/drives/busy_drives.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/drive_format.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {
namespace {

struct RenamePrep {
  WeakObject<TwBrowserWindow> window;
  std::string address;
  std::string device;
  std::string name;
  Ref<GMount> mount;
  std::optional<std::string> uuid;
  Ref<GDBusConnection> bus;
  // The program's count of running formats, read again when the relabelling starts.
  std::shared_ptr<std::atomic<int>> formats;
  // From a drive's properties: the label typed there, and where each outcome goes instead of the
  // window's toast and the Rename dialog.
  std::optional<std::string> typed;
  std::function<void(std::expected<void, std::string>)> report;
};

// A refusal goes to the properties window that asked, else to the window's toast.
void refuse(const RenamePrep& prep, BrowserWindow* window, std::string text) {
  if (prep.report) return prep.report(std::unexpected(std::move(text)));
  if (window != nullptr) window->show_toast(text);
}

// What the window does once the label is set: say that the drive did not come back, or follow it
// to where it is mounted now.
void after_relabel(const RenamePrep& prep, const RelabelResult& result) {
  Ref<TwBrowserWindow> alive = prep.window.lock();
  if (!alive || !result) return;
  BrowserWindow& w = BrowserWindow::of(alive.get());
  if (result->mount_failure)
    w.show_toast(fill_placeholders(translate("The drive was renamed, but it could not be mounted again: {reason}"),
                                   {{"reason", *result->mount_failure}}));
  else if (result->remounted)
    follow_moved_root(w, prep.address, "file://" + percent_encode_path(result->mount_path));
}

// A dismissed authorisation is no failure to tell: the caller stays as it was, to try again.
std::string relabel_failure_text(const DriveFormatError& error) {
  return error.kind == DriveFormatError::Kind::Cancelled ? std::string() : rename_error_message(error);
}

// A format started while the Rename dialog stood open unmounts and rewrites the drive: no label
// is set meanwhile.
std::optional<std::string> format_running(const RenamePrep& prep) {
  if (prep.formats && prep.formats->load() > 0) return translate("Wait until the drive is formatted, then try again.");
  return std::nullopt;
}

void rename_drive_task(TwDialog* dialog, std::shared_ptr<RenamePrep> prep, DriveRecord before, std::string typed) {
  if (auto refused = format_running(*prep)) return Dialog::of(dialog).end_busy_with_error(*refused);
  busy_drives_add(prep->address);
  WeakObject<TwDialog> shown(dialog);
  relabel_drive(prep->bus.get(), std::move(before), std::move(typed), [prep, shown](RelabelResult result) {
    after_relabel(*prep, result);
    busy_drives_remove(prep->address);
    Ref<TwDialog> still = shown.lock();
    if (!still) return;
    Dialog& d = Dialog::of(still.get());
    if (result) {
      d.end_busy_with_error("");
      return d.close();
    }
    d.end_busy_with_error(relabel_failure_text(result.error()));
  });
}

void rename_for_properties_task(std::shared_ptr<RenamePrep> prep, DriveRecord before) {
  if (auto refused = format_running(*prep)) return prep->report(std::unexpected(*refused));
  busy_drives_add(prep->address);
  relabel_drive(prep->bus.get(), std::move(before), *prep->typed, [prep](RelabelResult result) {
    after_relabel(*prep, result);
    busy_drives_remove(prep->address);
    if (result) return prep->report({});
    prep->report(std::unexpected(relabel_failure_text(result.error())));
  });
}

void resolved(std::shared_ptr<RenamePrep> prep, DriveRecordResult record) {
  Ref<TwBrowserWindow> alive = prep->window.lock();
  if (!alive) {
    g_debug("Failed to upgrade `window`");
    return refuse(*prep, nullptr, translate("This drive cannot be renamed."));
  }
  BrowserWindow& window = BrowserWindow::of(alive.get());
  if (!record) return refuse(*prep, &window, rename_error_message(record.error()));
  const auto mounts = volume_monitor();
  const bool still = std::ranges::any_of(mounts, [&](const Ref<GMount>& m) { return m.get() == prep->mount.get(); });
  if (!still || (prep->uuid && *prep->uuid != record->uuid))
    return refuse(*prep, &window,
                  rename_error_message(DriveFormatError{DriveFormatError::Kind::NoLongerConnected, {}, nullptr}));
  if (prep->typed) return rename_for_properties_task(std::move(prep), *record);
  TwDialog* dialog = build_rename_dialog(GTK_WINDOW(window.widget()), prep->name, *record,
                                         [prep, before = *record](TwDialog* shown, std::string typed) {
                                           rename_drive_task(shown, prep, before, std::move(typed));
                                         });
  Dialog::of(dialog).present();
}

}  // namespace

namespace {

void start_drive_rename(BrowserWindow& window, std::shared_ptr<RenamePrep> prep, std::optional<std::string> device,
                        Ref<GMount> mount) {
  // Only a format holds a rename back; a file operation in the window does not.
  if (TwAppContext* context = window.context(); context != nullptr && AppContext::of(context).drive_formats->load() > 0)
    return refuse(*prep, &window, translate("Wait until the drive is formatted, then try again."));
  if (!device || !mount) return refuse(*prep, &window, translate("This drive cannot be renamed."));
  prep->window = WeakObject<TwBrowserWindow>(window.widget());
  if (TwAppContext* context = window.context()) prep->formats = AppContext::of(context).drive_formats;
  prep->device = std::move(*device);
  GLibPtr<char> name{g_mount_get_name(mount.get())};
  prep->name = name ? name.get() : prep->address;
  if (auto volume = Ref<GVolume>::adopt(g_mount_get_volume(mount.get())))
    if (GLibPtr<char> id{g_volume_get_uuid(volume.get())}; id) prep->uuid = id.get();
  prep->mount = std::move(mount);
  auto* held = new std::shared_ptr<RenamePrep>(std::move(prep));
  g_bus_get(
      G_BUS_TYPE_SYSTEM, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::shared_ptr<RenamePrep> prep = std::move(*static_cast<std::shared_ptr<RenamePrep>*>(data));
        delete static_cast<std::shared_ptr<RenamePrep>*>(data);
        GError* error = nullptr;
        prep->bus = adopt(g_bus_get_finish(result, &error));
        if (!prep->bus) {
          const std::string text = error->message;
          g_error_free(error);
          return resolved(std::move(prep),
                          std::unexpected(DriveFormatError{DriveFormatError::Kind::ServiceUnavailable, text, nullptr}));
        }
        resolve_drive_record(prep->bus.get(), prep->device,
                             [prep](DriveRecordResult record) { resolved(prep, std::move(record)); });
      },
      held);
}

// The place an address names, or none for an empty or relative text: as a path that would be
// the program's current folder, whatever drive that lies on.
Ref<GFile> mount_root_named(std::string_view address) {
  const std::string text(address);
  if (address_scheme(address)) return Ref<GFile>::adopt(g_file_new_for_uri(text.c_str()));
  if (!address.starts_with('/')) return {};
  return Ref<GFile>::adopt(g_file_new_for_path(text.c_str()));
}

}  // namespace

// The device file of the volume mounted at the address (a mount root), if any. The shared
// monitor's mounts, their roots compared as files: "file:///media/usb/" is that mount too.
std::optional<std::string> drive_device_path(std::string_view address) {
  Ref<GFile> wanted = mount_root_named(address);
  if (!wanted) return std::nullopt;
  for (const Ref<GMount>& mount : volume_monitor()) {
    auto root = Ref<GFile>::adopt(g_mount_get_root(mount.get()));
    if (!g_file_equal(root.get(), wanted.get())) continue;
    auto volume = Ref<GVolume>::adopt(g_mount_get_volume(mount.get()));
    if (!volume) return std::nullopt;
    GLibPtr<char> id{g_volume_get_identifier(volume.get(), G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE)};
    if (!id) return std::nullopt;
    return std::string(id.get());
  }
  return std::nullopt;
}

// The shared monitor's mount whose root is the address.
Ref<GMount> shown_mount_of(std::string_view address) {
  Ref<GFile> wanted = mount_root_named(address);
  if (!wanted) return {};
  for (const Ref<GMount>& mount : volume_monitor()) {
    auto root = Ref<GFile>::adopt(g_mount_get_root(mount.get()));
    if (g_file_equal(root.get(), wanted.get())) return mount;
  }
  return {};
}

void prepare_drive_rename(BrowserWindow& window, std::string address, std::optional<std::string> device,
                          Ref<GMount> mount) {
  auto prep = std::make_shared<RenamePrep>();
  prep->address = std::move(address);
  start_drive_rename(window, std::move(prep), std::move(device), std::move(mount));
}

void rename_drive_for_properties(BrowserWindow& window, std::string address, std::optional<std::string> device,
                                 Ref<GMount> mount, std::string typed,
                                 std::function<void(std::expected<void, std::string>)> done) {
  auto prep = std::make_shared<RenamePrep>();
  prep->address = std::move(address);
  prep->typed = std::move(typed);
  prep->report = std::move(done);
  start_drive_rename(window, std::move(prep), std::move(device), std::move(mount));
}

}  // namespace tw
