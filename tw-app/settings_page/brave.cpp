/*
 * Builds the row that starts the Brave downloads dialog and runs the steps from a click to that
 * dialog. A click disables the button and has a worker look up the Downloads folder; the
 * completion then presents the dialog over the page's window, or enables the button again if it
 * can't. Page and button are held weakly throughout, since either may be gone by the time the
 * worker is done. Text that the dialog reports goes out through the page's emit_finished.
 */
#include "tw-app/settings_page/brave.hpp"

#include <filesystem>
#include <string>

#include "tw-app/integration/brave_dialog.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/default_apps_status.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/worker.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/places/known_folders.hpp"

namespace tw {

namespace {

// Turns the button back on, and does nothing if it no longer exists.
void set_sensitive(const WeakObject<GtkWidget>& weak) {
  if (Ref<GtkWidget> button = weak.lock()) gtk_widget_set_sensitive(button.get(), TRUE);
}

// The button stays held from the click until the dialog is on screen, so a second click cannot
// open a second dialog.
void open_brave_dialog(TwSettingsPage* page, GtkWidget* button) {
  const DefaultAppsService* service = SettingsPage::context(page).default_apps.get();
  // Without a default-apps service, or with one that has no Brave function set, the click ends
  // here, before the button is disabled, so there is nothing to undo.
  if (service == nullptr || !service->brave) return;
  BraveIntegration brave = service->brave();
  gtk_widget_set_sensitive(button, FALSE);
  // The weak references are made before the worker starts, and its completion captures these
  // instead of the bare pointers.
  WeakObject<TwSettingsPage> weak_page(page);
  WeakObject<GtkWidget> weak_button(button);
  run_worker<std::string>(
      nullptr,
      [](GCancellable*) {
        const StandardFolderPaths paths = FolderLocations::create().read_paths();
        auto found = paths.find(StandardFolderKind::Download);
        // An empty string stands for a Downloads folder that is not listed; the completion reads
        // it as a reason to open no dialog.
        return found != paths.end() ? found->second.string() : std::string();
      },
      [brave = std::move(brave), weak_page, weak_button](std::string destination) {
        Ref<TwSettingsPage> page = weak_page.lock();
        if (!page) return g_debug("Failed to upgrade `page`");
        Ref<GtkWidget> button = weak_button.lock();
        if (!button) return g_debug("Failed to upgrade `button`");
        // The root is null once the page has been taken out of its window, and the dialog needs a
        // window as its parent. This way out and the empty destination must enable the button
        // again, because no dialog will be mapped to do it.
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page.get()));
        if (destination.empty() || root == nullptr || !GTK_IS_WINDOW(root))
          return gtk_widget_set_sensitive(button.get(), TRUE);
        TwBraveDialog* dialog =
            BraveDialog::present_for(GTK_WINDOW(root), brave, destination, [weak_page](const std::string& text) {
              Ref<TwSettingsPage> page = weak_page.lock();
              if (!page) return g_debug("Failed to upgrade `page`");
              SettingsPage::emit_finished(page.get(), text);
            });
        // Mapping the dialog ends the hold on the button. The handler has its own heap copy of the
        // weak reference, deleted with the closure, because weak_button goes away with the
        // completion.
        g_signal_connect_data(dialog, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                                set_sensitive(*static_cast<WeakObject<GtkWidget>*>(data));
                              }),
                              new WeakObject<GtkWidget>(weak_button),
                              +[](gpointer data, GClosure*) { delete static_cast<WeakObject<GtkWidget>*>(data); },
                              GConnectFlags(0));
      });
}

}  // namespace

TwSettingRow* build_brave_row(TwSettingsPage* page) {
  TwSettingRow* row = SettingRow::create(
      {"Brave saves to my Linux Downloads folder", "Selected native Brave profiles save to your Linux Downloads folder.",
       "use linux downloads in brave brave download location downloads sync save as browser profile. Use the Linux "
       "Downloads location in selected native Brave profiles. ask where to save each file before downloading prompt "
       "save dialog"});
  SettingRow::set_info(row, translate(
                                "Fully quit Brave first, including background processes. Tidewell backs up Preferences "
                                "and changes only the download and Save as directories and, if you choose, whether "
                                "Brave asks where to save each file. This is a one-time sync, not a managed browser "
                                "policy."));
  SettingRow::set_info(row, translate(
                                "Flatpak/Snap, custom profiles, or managed browsers: open brave://settings/downloads and "
                                "choose the same mounted Linux directory manually. SMB bookmarks are not persistent "
                                "download paths."));
  GtkWidget* button = setting_button(translate("Use Linux Downloads in Brave…"), ButtonStyle::Accent);
  // The button comes from the signal itself, so the closure data needs to carry the page alone.
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                          Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
                          if (!page) return g_debug("Failed to upgrade `page`");
                          open_brave_dialog(page.get(), GTK_WIDGET(button));
                        }),
                        new WeakObject<TwSettingsPage>(page),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
                        GConnectFlags(0));
  // The last argument says that the control has its own label, here the button's text.
  SettingRow::set_control(row, button, true);
  return row;
}

}  // namespace tw
