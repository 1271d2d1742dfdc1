// Place, network and drive actions, and the network location dialogs.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-core/network/volumes.hpp"

#include <optional>
#include <functional>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "tw-core/integration/disk_tools.hpp"
#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// Starts an outside disk program on the target on a worker; a failure shows in the toast.
void start_disk_tool(BrowserWindow& window, DiskTool tool, std::string target);
// The tool on the address's local path, or "This tool needs a location on this computer.".
void local_path_for_tool(BrowserWindow& window, DiskTool tool, std::string_view address);

// How a mount is let go: unmounted after a question, ejected, or its drive stopped.
using MountRelease = UnmountKind;
// Refused while a file operation runs in any window. The window's tabs leave the mount first
// and come back when it fails, whose reason shows in an alert.
void disconnect_mount(BrowserWindow& window, std::string_view address, MountRelease mode);

// Mounts the volume of the key (when it is not mounted yet) and goes to its root; a failure
// other than a cancel is shown as "Could not mount device".
void mount_volume(BrowserWindow& window, std::string key);
// The same mount, handing the mount's root (or a cloud volume's activation root) on.
void mount_volume_root(BrowserWindow& window, std::string key,
                       std::function<void(BrowserWindow&, std::string)> mounted);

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
