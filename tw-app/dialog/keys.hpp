#pragma once
// Keys that every window of the program shares: the default accelerator table, the text-size
// keys that keep working in dialogs, Escape closing a secondary window, F4 opening a focused
// drop-down, and Tab re-entering a window that lost its focus.

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AccelEntry {
    std::string action;  // detailed action name, such as "win.view::details"
    std::vector<std::string> accels;
};

// The defaults that the shortcut registry starts from.
const std::vector<AccelEntry>& default_accel_table();

// "<Primary>" before each key name.
std::vector<std::string> primary_accels(const std::vector<std::string>& keys);

// The accelerators of a command id ("text-larger" ...). The shortcut registry installs its own
// lookup (the user's keys, else the defaults); without one the defaults answer.
using AccelsLookup = std::vector<std::string> (*)(std::string_view command);
void set_accels_lookup(AccelsLookup lookup);
std::vector<std::string> accels_for_command(std::string_view command);

// Capture-phase text-size keys for a secondary window; they act on the window's owner.
void install_text_size_shortcuts(GtkWindow* window);
// Rebuilds the shortcuts of every installed text-size controller after the user changed keys.
void refresh_text_size_shortcuts();

// The window that acts for `window`: its transient parent, else the browser window a properties
// window belongs to (set with set_owner_window), else null.
GtkWindow* owner_window_for_actions(GtkWindow* window);
void set_owner_window(GtkWindow* window, GtkWindow* owner);

// Activates `detailed_action` on the owner of the window `widget` runs on, then on its owner's
// owner, and so on. Always consumes the key.
gboolean activate_window_action_upwards(GtkWidget* widget, const char* detailed_action);

GtkEventController* escape_shortcut_controller();
GtkEventController* f4_shortcut_controller();
gboolean open_focused_drop_down(GtkWidget* widget);
// "move-focus" handler connected after the default one.
void reenter_window_focus(GtkWidget* window, GtkDirectionType direction);

}  // namespace tw
