// Properties, previous versions and picture actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_gallery_manage(BrowserWindow& window, const ActionCall& call);
void activate_rotate_left(BrowserWindow& window, const ActionCall& call);
void activate_rotate_right(BrowserWindow& window, const ActionCall& call);
void activate_properties(BrowserWindow& window, const ActionCall& call);
void activate_previous_versions(BrowserWindow& window, const ActionCall& call);
void activate_properties_of(BrowserWindow& window, const ActionCall& call);
void activate_previous_versions_of(BrowserWindow& window, const ActionCall& call);
void activate_browse_snapshot(BrowserWindow& window, const ActionCall& call);
void activate_restore_version(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
