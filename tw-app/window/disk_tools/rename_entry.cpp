#include "tw-app/window/disk_tools/rename_entry.hpp"

#include <algorithm>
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
#include "tw-core/drives/busy_drives.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/drive_format.hpp"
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
};

// A window showing the drive goes along to where it is mounted now.
void follow_remount(BrowserWindow& window, const std::string& old_root, const std::string& new_root) {
  const std::string shown = window.current_location();
  std::string_view root = old_root;
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  if (!shown.starts_with(root) || (shown.size() > root.size() && shown[root.size()] != '/')) return;
  std::string target = new_root;
  while (target.size() > 1 && target.ends_with('/')) target.pop_back();
  target += shown.substr(root.size());
  if (auto failure = window.navigate_to(target)) window.show_toast(*failure);
}

void rename_drive_task(TwDialog* dialog, std::shared_ptr<RenamePrep> prep, DriveRecord before, std::string typed) {
  busy_drives_add(prep->address);
  WeakObject<TwDialog> shown(dialog);
  relabel_drive(prep->bus.get(), std::move(before), std::move(typed), [prep, shown](RelabelResult result) {
    if (Ref<TwBrowserWindow> alive = prep->window.lock(); alive && result) {
      BrowserWindow& w = BrowserWindow::of(alive.get());
      if (result->mount_failure)
        w.show_toast(fill_placeholders(translate("The drive was renamed, but it could not be mounted again: {reason}"),
                                       {{"reason", *result->mount_failure}}));
      else if (result->remounted)
        follow_remount(w, prep->address, "file://" + percent_encode_path(result->mount_path));
    }
    busy_drives_remove(prep->address);
    Ref<TwDialog> still = shown.lock();
    if (!still) return;
    Dialog& d = Dialog::of(still.get());
    if (result) {
      d.end_busy_with_error("");
      return d.close();
    }
    // A dismissed authorisation leaves the dialog as it was, to try again.
    d.end_busy_with_error(result.error().kind == DriveFormatError::Kind::Cancelled ? std::string()
                                                                                  : rename_error_message(result.error()));
  });
}

void resolved(std::shared_ptr<RenamePrep> prep, DriveRecordResult record) {
  Ref<TwBrowserWindow> alive = prep->window.lock();
  if (!alive) return g_debug("Failed to upgrade `window`");
  BrowserWindow& window = BrowserWindow::of(alive.get());
  if (!record) return window.show_toast(rename_error_message(record.error()));
  const auto mounts = volume_monitor();
  const bool still = std::ranges::any_of(mounts, [&](const Ref<GMount>& m) { return m.get() == prep->mount.get(); });
  if (!still || (prep->uuid && *prep->uuid != record->uuid))
    return window.show_toast(rename_error_message(DriveFormatError{DriveFormatError::Kind::NoLongerConnected, {}, nullptr}));
  TwDialog* dialog = build_rename_dialog(GTK_WINDOW(window.widget()), prep->name, *record,
                                         [prep, before = *record](TwDialog* shown, std::string typed) {
                                           rename_drive_task(shown, prep, before, std::move(typed));
                                         });
  Dialog::of(dialog).present();
}

}  // namespace

void prepare_drive_rename(BrowserWindow& window, std::string address, std::optional<std::string> device,
                          Ref<GMount> mount) {
  // Refused as a format is: the drive is unmounted for some file systems.
  if (auto refused = format_blocked_reason(window)) return window.show_toast(*refused);
  if (!device || !mount) return window.show_toast(translate("This drive cannot be renamed."));
  auto prep = std::make_shared<RenamePrep>();
  prep->window = WeakObject<TwBrowserWindow>(window.widget());
  prep->address = std::move(address);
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

}  // namespace tw
