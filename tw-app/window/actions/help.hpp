// Help, about, licence, shortcuts, palette, settings and update actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <gio/gio.h>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

// The Keyboard shortcuts dialog with its live filter.
void show_keyboard_shortcuts(BrowserWindow& window);

// The desktop's system information program for XDG_CURRENT_DESKTOP, or none.
Ref<GAppInfo> find_system_info_app();

void activate_help(BrowserWindow& window, const ActionCall& call);
void activate_keyboard_shortcuts(BrowserWindow& window, const ActionCall& call);
void activate_command_palette(BrowserWindow& window, const ActionCall& call);
void activate_about(BrowserWindow& window, const ActionCall& call);
void activate_settings(BrowserWindow& window, const ActionCall& call);
void activate_license(BrowserWindow& window, const ActionCall& call);
void activate_check_updates(BrowserWindow& window, const ActionCall& call);
void activate_system_properties(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
