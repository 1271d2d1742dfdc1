// Disk usage and folder size actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_analyse_disk_usage(BrowserWindow& window, const ActionCall& call);
void activate_analyze_disk_usage(BrowserWindow& window, const ActionCall& call);
void activate_analyze_disk_usage_of(BrowserWindow& window, const ActionCall& call);
void activate_calculate_folder_size(BrowserWindow& window, const ActionCall& call);
void activate_calculate_folder_sizes(BrowserWindow& window, const ActionCall& call);
void activate_calculate_folder_size_of(BrowserWindow& window, const ActionCall& call);
void activate_cancel_size_scan(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
