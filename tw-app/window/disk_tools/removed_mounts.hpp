// A drive or share that the volume monitor reports removed: the window's tabs on a local drive
// leave it; on a share, or on a drive that a rename is working on, they stay and show that it
// was cut off (a rename unmounts and mounts the drive again under the window).
#pragma once

#include <string>

namespace tw {

class BrowserWindow;

// Follows the shared volume monitor's removals for as long as the window lives.
void watch_removed_mounts(BrowserWindow& window);
// What the removal of the mount whose root has this URI does to the window's panes.
void window_mount_removed(BrowserWindow& window, const std::string& root);
// Where tabs go that showed a removed drive: the first known folder of kind 0, else home.
[[nodiscard]] std::string window_disconnect_fallback(BrowserWindow& window);

}  // namespace tw
