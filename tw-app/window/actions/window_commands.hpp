// Window commands of the title-bar menu and the keyboard: restore, move, size, minimise, maximise, system title bar.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_restore_window(BrowserWindow& window, const ActionCall& call);
void activate_move_window(BrowserWindow& window, const ActionCall& call);
void activate_size_window(BrowserWindow& window, const ActionCall& call);
void activate_minimize_window(BrowserWindow& window, const ActionCall& call);
void activate_maximize_window(BrowserWindow& window, const ActionCall& call);
void activate_system_title_bar(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
