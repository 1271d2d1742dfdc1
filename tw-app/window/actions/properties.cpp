#include "tw-app/window/actions/properties.hpp"

namespace tw {

void activate_gallery_manage(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_rotate_left(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_rotate_right(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_properties(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_previous_versions(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_properties_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_previous_versions_of(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_browse_snapshot(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_restore_version(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
