// Sort, grouping and details-column actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_collapse_group(BrowserWindow& window, const ActionCall& call);
void activate_expand_group(BrowserWindow& window, const ActionCall& call);
void activate_collapse_all_groups(BrowserWindow& window, const ActionCall& call);
void activate_expand_all_groups(BrowserWindow& window, const ActionCall& call);
void activate_details_column(BrowserWindow& window, const ActionCall& call);
void activate_fit_column(BrowserWindow& window, const ActionCall& call);
void activate_fit_all_columns(BrowserWindow& window, const ActionCall& call);
void activate_choose_details(BrowserWindow& window, const ActionCall& call);
void activate_sort(BrowserWindow& window, const ActionCall& call);
// The change-state handler of "sort": sorts by the requested key and only then takes it.
void sort_by_action_state(BrowserWindow& window, GVariant* requested);
void activate_direction(BrowserWindow& window, const ActionCall& call);
void activate_group_by(BrowserWindow& window, const ActionCall& call);
void activate_folders_first(BrowserWindow& window, const ActionCall& call);
void activate_folder_options(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
