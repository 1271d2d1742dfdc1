#include "tw-app/window/actions/window_commands.hpp"

namespace tw {

void activate_restore_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_move_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_size_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_minimize_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_maximize_window(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_system_title_bar(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
