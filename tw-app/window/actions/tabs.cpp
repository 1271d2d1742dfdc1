#include "tw-app/window/actions/tabs.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

bool update_installing(BrowserWindow& window) {
  return window.context() != nullptr && AppContext::of(window.context()).update_state.installer_running;
}

}  // namespace

void activate_new_tab(BrowserWindow& window, const ActionCall&) { window.open_address(startup_address(window), false); }

void activate_open_tab(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) window.open_address(*address, false);
}

void activate_open_tab_background(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) window.open_address(*address, true);
}

void activate_open_window(BrowserWindow& window, const ActionCall& call) {
  const auto address = string_parameter(call.parameter);
  if (!address || window.context() == nullptr) return;
  AppContext& context = AppContext::of(window.context());
  if (context.update_state.installer_running || context.update_state.waits_for_restart)
    return window.show_toast(translate("Finish the application update and restart before opening another window."));
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  if (application == nullptr) return;
  TwBrowserWindow* opened = context.new_window(application, std::nullopt);
  if (opened == nullptr) return;
  if (auto failure = BrowserWindow::of(opened).navigate_to(*address)) {
    window.show_toast(*failure);
    gtk_window_destroy(GTK_WINDOW(opened));
    return;
  }
  BrowserWindow::of(opened).present_restored();
}

void activate_close_window(BrowserWindow& window, const ActionCall&) {
  if (update_installing(window)) return window.show_toast(translate("Wait for the update to finish before closing Tidewell."));
  gtk_window_close(GTK_WINDOW(window.widget()));
}

// The tab list and its sessions come with the tabs part of the window.

void activate_close_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_next_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_previous_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_select_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_close_tab_by_id(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_show_tab_number(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_close_other_tabs(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_duplicate_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_close_tabs_to_the_right(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_reopen_closed_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_restore_closed_tab(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_selection_in_tabs(BrowserWindow& window, const ActionCall&) { open_selection_in_tabs(window); }
void activate_open_windows(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_move_tab_to_new_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_move_tab_to_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_save_tab_session(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_open_tab_session(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_manage_tab_sessions(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_move_tab_into_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_drop_choice(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
