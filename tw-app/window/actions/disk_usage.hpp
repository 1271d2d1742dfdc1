// Disk usage and folder size actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <string_view>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// The status bar's right-click menu: "Analyse disk usage" for a local folder while an analyser is
// installed, else nothing.
std::vector<MenuItem> status_bar_menu_items(std::string_view address, bool analyser_available);
// Pops the menu up at the point of the status bar; no menu when it has no items.
void show_status_bar_menu(BrowserWindow& window, double x, double y);
// Local, device and server addresses, and SMB shares (not a bare server).
bool disk_usage_supported(std::string_view address);

void activate_analyse_disk_usage(BrowserWindow& window, const ActionCall& call);
void activate_analyze_disk_usage(BrowserWindow& window, const ActionCall& call);
void activate_analyze_disk_usage_of(BrowserWindow& window, const ActionCall& call);
void activate_calculate_folder_size(BrowserWindow& window, const ActionCall& call);
void activate_calculate_folder_sizes(BrowserWindow& window, const ActionCall& call);
void activate_calculate_folder_size_of(BrowserWindow& window, const ActionCall& call);
void activate_cancel_size_scan(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
