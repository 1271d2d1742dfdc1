/*
 * Puts the question in a modal-style dialog and does the forgetting only from the callback that
 * receives the answer, which holds both the window and the dialog weakly.
 */
#include "tw-app/window/search_box/clear_history.hpp"

#include <string_view>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

void forget_history(BrowserWindow& window) {
  TwAppContext* context = window.context();
  // Without a context nothing is forgotten, not even the desktop's recent entries.
  if (context == nullptr) return;
  AppContext& app = AppContext::of(context);
  app.queue_settings_transaction([](Settings& s) -> SettingsResult { return Settings::forget_recent(s, std::nullopt); },
                                 window.widget());
  forget_own_recent_items(gtk_recent_manager_get_default());
  app.clear_typed_addresses();
  // The list belongs to the application and must not be freed here. It includes the window that
  // asked, and windows for which `from` gives null are skipped.
  for (GList* l = gtk_application_get_windows(app.application()); l != nullptr; l = l->next) {
    TwBrowserWindow* other = BrowserWindow::from(GTK_WINDOW(l->data));
    if (other == nullptr) continue;
    BrowserWindow& shown = BrowserWindow::of(other);
    if (shown.current_location() == "tw:recent-locations")
      g_action_activate(G_ACTION(shown.simple_action(WindowAction::Refresh)), nullptr);
  }
}

}  // namespace

void clear_history(BrowserWindow& window) {
  GtkWindow* parent = GTK_WINDOW(window.widget());
  // If the active window sits directly over this one, the question goes over that window instead;
  // one two levels up does not count, since only its immediate transient parent is compared.
  if (GtkWindow* focused = gtk_application_get_active_window(gtk_window_get_application(parent)))
    if (gtk_window_get_transient_for(focused) == parent) parent = focused;
  TwDialog* dialog = Dialog::create(parent, translate("Clear Tidewell history?"),
                                    translate("Recent files and folders and typed addresses are forgotten. "
                                              "Other programs' recent files are kept."));
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned clear = d.add_response(translate("C_lear"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([weak, clear, shown = WeakObject<TwDialog>(dialog)](Answer answer) {
    // Any given answer, Cancel included, closes the dialog before the answer is examined; an empty
    // one leaves it alone and forgets nothing.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    if (!answer || *answer != clear) return;
    if (Ref<TwBrowserWindow> alive = weak.lock()) forget_history(BrowserWindow::of(alive.get()));
  });
}

}  // namespace tw
