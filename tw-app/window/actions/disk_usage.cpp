#include "tw-app/window/actions/disk_usage.hpp"

namespace tw {

void activate_analyse_disk_usage(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_analyze_disk_usage(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_analyze_disk_usage_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_calculate_folder_size(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_calculate_folder_sizes(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_calculate_folder_size_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_cancel_size_scan(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
