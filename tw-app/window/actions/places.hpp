// Place, network and drive actions, and the network location dialogs.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_network_discovery_help(BrowserWindow& window, const ActionCall& call);
void activate_dismiss_network_info_bar(BrowserWindow& window, const ActionCall& call);
void activate_map_network_location(BrowserWindow& window, const ActionCall& call);
void activate_add_network_location(BrowserWindow& window, const ActionCall& call);
void activate_keep_in_network(BrowserWindow& window, const ActionCall& call);
void activate_remove_saved_location(BrowserWindow& window, const ActionCall& call);
void activate_sign_out(BrowserWindow& window, const ActionCall& call);
void activate_disconnect(BrowserWindow& window, const ActionCall& call);
void activate_eject(BrowserWindow& window, const ActionCall& call);
void activate_safely_remove(BrowserWindow& window, const ActionCall& call);
void activate_open_in_disks(BrowserWindow& window, const ActionCall& call);
void activate_format_drive(BrowserWindow& window, const ActionCall& call);
void activate_rename_drive(BrowserWindow& window, const ActionCall& call);
void activate_mount_disk_image(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
