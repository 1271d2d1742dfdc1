#include "tw-app/window/actions/help.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"

namespace tw {

void activate_settings(BrowserWindow& window, const ActionCall&) { window.show_settings(); }


void activate_help(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_keyboard_shortcuts(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_command_palette(BrowserWindow& window, const ActionCall&) { open_command_palette(GTK_WINDOW(window.widget())); }
void activate_about(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_license(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_check_updates(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_system_properties(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
