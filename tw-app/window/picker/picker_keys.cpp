/*
 * Connects two callback actions to a window through shortcut controllers that see a key on its way
 * down to the focused widget, so a text field cannot use it first. The callback's return value
 * steers the key: TRUE ends its travel, FALSE lets it go on. The close callback never gives way,
 * while the folder callback does until all its conditions hold.
 */
#include "tw-app/window/picker/picker_keys.hpp"

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/picker/picker.hpp"
#include "tw-app/window/picker/picker_footer.hpp"
#include "tw-app/shortcuts/default_tables.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"

namespace tw {

gboolean picker_close_callback(GtkWidget* widget, GVariant*, gpointer) {
  if (TW_IS_BROWSER_WINDOW(widget))
    close_picker_window(BrowserWindow::of(TW_BROWSER_WINDOW(widget)));
  return TRUE;
}

gboolean picker_new_folder_callback(GtkWidget* widget, GVariant*, gpointer) {
  if (!TW_IS_BROWSER_WINDOW(widget)) return FALSE;
  // The window's own action map uses bare names; the "win." prefix belongs only to the full name
  // given to command_rebuild.
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(widget), "new-folder");
  if (action == nullptr) return FALSE;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(widget));
  // Everything is tested before acting: activating first would make a folder behind an open
  // dialog, and a key left unhandled after acting would make a second one elsewhere.
  if (!g_action_get_enabled(action) || !picker_name_has_focus(window) || is_blocked_by_dialog(window))
    return FALSE;
  activate_window_action(WindowAction::NewFolder, widget);
  return TRUE;
}

void add_picker_key_controllers(GtkWidget* window) {
  GtkEventController* quit = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(quit, GTK_PHASE_CAPTURE);
  gtk_event_controller_set_name(quit, "tw-picker-quit");
  // The window takes ownership of the controller, so nothing here unrefs it.
  gtk_widget_add_controller(window, quit);
  install_for_picker(adopt(gtk_callback_action_new(picker_close_callback, nullptr, nullptr)).get(),
                     GTK_SHORTCUT_CONTROLLER(quit));

  // Stays empty when the table has no such row; with several, the last one's keys win.
  AccelList defaults;
  for (const ActionShortcutRow& row : edit_shortcut_table())
    if (row.action == "new-folder") defaults = split_accels(row.accels);
  GtkEventController* folder = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(folder, GTK_PHASE_CAPTURE);
  gtk_event_controller_set_name(folder, "tw-picker-new-folder");
  gtk_widget_add_controller(window, folder);
  install_refreshable(
      GTK_SHORTCUT_CONTROLLER(folder),
      adopt(gtk_callback_action_new(picker_new_folder_callback, nullptr, nullptr)).get(),
      command_rebuild("win.new-folder", std::move(defaults)));
}

}  // namespace tw
