// View mode, density, item display and the view menus.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_compact_density(BrowserWindow& window, const ActionCall& call);
void activate_item_check_boxes(BrowserWindow& window, const ActionCall& call);
void activate_view(BrowserWindow& window, const ActionCall& call);
void activate_hidden(BrowserWindow& window, const ActionCall& call);
void activate_file_name_extensions(BrowserWindow& window, const ActionCall& call);
void activate_show_sort_menu(BrowserWindow& window, const ActionCall& call);
void activate_show_view_menu(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
