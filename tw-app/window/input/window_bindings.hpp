// Small window and settings-page pieces that read the settings at the moment they run: the
// callbacks of window shortcuts, the optional description label of a settings row, the
// sidebar's Shift+F10 menu style and the windows that count for the saved session.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/shortcuts/default_tables.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {


// Data of a shortcut that runs a window action; owned by the shortcut.
struct WindowActionShortcut {
  std::string accelerator;
  bool exempt = false;   // set by the shortcut registry
  std::string action;    // the window action's id, e.g. "hidden"
};
// Data of a focus-region shortcut.
struct FocusRegionShortcut {
  bool backwards = false;
};

// GtkShortcutFunc callbacks; `data` is the record above.
gboolean window_action_shortcut(GtkWidget* widget, GVariant* arguments, gpointer data);
gboolean focus_region_shortcut(GtkWidget* widget, GVariant* arguments, gpointer data);
// Shortcut actions that own their record.
GtkShortcutAction* window_action_shortcut_action(WindowActionShortcut shortcut);
GtkShortcutAction* focus_region_shortcut_action(bool backwards);

// Runs the window action for a key (BrowserWindow::run_key_action); true when the key should
// go on to other handlers.
bool run_action_from_key(TwBrowserWindow* window, std::string_view action);
// Moves the focus to the next (or previous) region of the window; whether a region was reached.
bool cycle_focus_region(TwBrowserWindow* window, bool backwards);
// The window's quick-preview layer, or null until the quick preview registers it.
GtkWidget* quick_preview_layer(TwBrowserWindow* window);
void set_quick_preview_layer(TwBrowserWindow* window, GtkWidget* layer);

// Sets the row's description text and shows the label only for a non-empty text.
void set_optional_label(GtkLabel* description, std::string_view text);

// The style Shift+F10 opens in a browser window: Win10 when `shift_f10_classic` is on, else
// `context_menu`.
ContextMenuStyle shift_f10_menu_style(TwBrowserWindow* window);
// The sidebar's: its window's style, or Win11 outside a browser window.
ContextMenuStyle sidebar_shift_f10_menu_style(GtkWidget* sidebar);

// The windows that count for the saved session, in the application's window order: browser
// windows, visible, presented with their saved size, while `restore_session` is on.
TwBrowserWindow* next_session_window(GList*& windows);
std::vector<TwBrowserWindow*> session_windows(GList* windows);

}  // namespace tw
