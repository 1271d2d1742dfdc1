/*
 * Gives the button the window's new-tab action and adds a middle-click gesture that finds the
 * browser window from the widget and duplicates the window's active tab, if the preference allows
 * it.
 */
#include "tw-app/window/tab_strip/new_tab_button.hpp"

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"

namespace tw {

void wire_new_tab_button(GtkButton* button) {
  set_window_action_name(WindowAction::NewTab, GTK_ACTIONABLE(button));
  // A button ignores the middle button; only this gesture sees it.
  install_middle_click(GTK_WIDGET(button), [](GtkWidget* widget, GdkModifierType, double, double) {
    TwBrowserWindow* window = BrowserWindow::from(GTK_WINDOW(gtk_widget_get_root(widget)));
    if (window != nullptr) duplicate_on_middle_click(BrowserWindow::of(window));
  });
}

void duplicate_on_middle_click(BrowserWindow& window) {
  // The preference is read at the click, so a changed setting counts from the next one.
  if (!window.preferences_snapshot().middle_click_duplicates_tab) return;
  if (const auto active = window.tabs().active()) duplicate_tab(window, *active);
}

}  // namespace tw
