// The facts of one mounted file system as GIO reports them, for the drive tiles and rows.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace tw {

struct MountFacts {
  std::string name;
  std::string root_uri;
  bool can_unmount = false;
  bool can_eject = false;
  bool can_stop = false;              // the mount's drive can be stopped
  bool disks_tool_available = false;  // an ejectable device and the disks program is installed
  bool ejectable_device = false;      // the volume names a device, and it ejects or stops
  bool optical = false;               // the device path begins with "/dev/sr"
  bool shadowed = false;
};

// Never fails. The disks program is looked for under `root` (the host root) only for an
// ejectable device, so ordinary mounts cost no file lookups.
[[nodiscard]] MountFacts read_mount_facts(GMount* mount, std::string_view root);

}  // namespace tw
