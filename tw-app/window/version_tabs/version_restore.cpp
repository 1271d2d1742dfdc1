/*
 * Offers a copy of a previous version through a dialog, or starts it straight away toward the live
 * item's folder. One routine fills the dialog's frame for both of its hosts: a window on top of
 * the asking one, or the browser window's dialog layer. The copy button is wired with two
 * callbacks, one that turns the typed text into a folder address or an error message and one that
 * starts the copy into that folder. The direct way falls back to the same dialog when it has no
 * folder it may use.
 */
#include "tw-app/window/version_tabs/version_restore.hpp"

#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/versions/lookup.hpp"

namespace tw {
namespace {

// Needs a window with a context and stops at an assertion otherwise, unlike snapshot_write_guard,
// which accepts a window without one.
std::shared_ptr<VersionsService> versions_of(BrowserWindow& window) {
  TwAppContext* context = window.context();
  g_assert(context != nullptr && "BrowserWindow::new sets the context");
  auto service = AppContext::of(context).versions;
  g_assert(service && "AppContext::new creates the previous-versions service");
  return service;
}

std::string shown_in_field(const std::string& address) {
  gchar* path = g_filename_from_uri(address.c_str(), nullptr, nullptr);
  if (path == nullptr) return address;
  gchar* shown = g_utf8_make_valid(path, -1);
  std::string out = shown;
  g_free(shown);
  g_free(path);
  return out;
}

void fill_restore_frame(DialogFrame& f, BrowserWindow& window, const RestoreRequest& request, TwDialogFrame* frame) {
  // The check callback below captures this shared pointer, so the service lives as long as the
  // callback does.
  auto service = versions_of(window);
  f.set_message(request.snapshot + " · " + request.name);
  GtkLabel* note = GTK_LABEL(gtk_label_new(
      translate("Copies this version into a destination you choose. Existing names are kept; the restored item "
                "receives a copy name if needed. The live original and snapshot are not replaced.")
          .c_str()));
  gtk_label_set_wrap(note, TRUE);
  gtk_label_set_xalign(note, 0);
  gtk_widget_add_css_class(GTK_WIDGET(note), "modal-note");
  gtk_box_append(f.body(), GTK_WIDGET(note));
  // The copy starts for the home folder, never beside the live item it could be taken for.
  const std::string start = home_address(location_environment(window));
  GtkEntry* destination = labelled_entry(f.body(), translate("Destination folder"), shown_in_field(start));
  gtk_widget_set_hexpand(GTK_WIDGET(destination), TRUE);
  // A dialog window keeps its body hidden until something is put there through it.
  gtk_widget_set_visible(GTK_WIDGET(f.scroller()), TRUE);
  f.add_close_button(translate("Cancel"), DialogButtonStyle::Bordered);
  GtkButton* copy = f.add_button(translate("Copy version"), DialogButtonStyle::Accent);
  activate_clicks(destination, copy);
  connect_copy_version(
      copy, frame, destination,
      [service](const std::string& typed) -> std::expected<std::string, std::string> {
        auto parsed = parse_restore_destination(*service, typed, g_get_home_dir());
        if (!parsed) return std::unexpected(parsed.error().message());
        return *parsed;
      },
      [browser = WeakObject<TwBrowserWindow>(window.widget()), version = request.version](const std::string& folder) {
        // The callback does not keep the browser window alive; if the window is gone by now, no
        // copy starts.
        Ref<TwBrowserWindow> alive = browser.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        run_copy_operation(BrowserWindow::of(alive.get()), version, folder);
      });
}

}  // namespace

void restore_version_copy(BrowserWindow& window, const RestoreRequest& request, GtkWindow* asking) {
  if (asking != nullptr) {
    // Asked from a Properties window: the dialog goes on top of that window, not under it.
    TwDialog* dialog = Dialog::create(asking, translate("Restore a copy"), "");
    Dialog& d = Dialog::of(dialog);
    fill_restore_frame(d.frame_state(), window, request, d.frame());
    // Cancel and Copy version close the frame; the window goes with it.
    connect(d.frame(), "closed", [weak = WeakObject<TwDialog>(dialog)](TwDialogFrame*) {
      // The handler holds the dialog weakly: a strong reference kept by the dialog's own frame
      // would stop the dialog from being freed.
      if (Ref<TwDialog> shown = weak.lock()) gtk_window_destroy(GTK_WINDOW(shown.get()));
    }).release();
    d.focus_first_control();
    return d.present();
  }
  TwDialogFrame* frame = DialogFrame::create(translate("Restore a copy"), FrameWidth::Normal);
  fill_restore_frame(DialogFrame::of(frame), window, request, frame);
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
}

void restore_over_original(BrowserWindow& window, const RestoreRequest& request, const std::string& live_item,
                           GtkWindow* asking) {
  const auto parent = parent_location(live_item);
  if (!parent) return restore_version_copy(window, request, asking);
  // For the live item /home/ann/a.txt this asks about /home/ann. The address that the check
  // returns, not the raw parent, goes to the transfer.
  auto folder = check_restore_destination(*versions_of(window), *parent);
  if (!folder) return restore_version_copy(window, request, asking);
  // The copy asks about the live item's name like any paste: it is replaced only when the user says so.
  run_transfer_task(window, {request.version}, *folder, TransferMode::Copy);
}

}  // namespace tw
