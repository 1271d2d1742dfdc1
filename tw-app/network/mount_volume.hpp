// Mounting a volume the sidebar or a page names by its key, then opening its root.
// Hook: network places and mounting will own the mount session (remembered sign-in, errors
// worded by their kind); this least form finds the volume, mounts it in front of the window
// and opens it, or says why not.
#pragma once

#include <gio/gio.h>

#include <string>

namespace tw {

class BrowserWindow;

// The first non-empty of the volume's UUID, its UNIX device, the URI of its activation root;
// else its name.
[[nodiscard]] std::string volume_key(GVolume* volume);
// Finds the volume with the key among the monitor's volumes; an existing mount's root, or the
// root of a new mount, is opened in the window. A failure shows "Could not mount device".
void mount_volume_task(BrowserWindow& window, const std::string& key);

}  // namespace tw
