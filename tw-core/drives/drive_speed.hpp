// Whether the drive under a path is a solid-state one, so that a copy between two such drives
// may run several streams at once. Anything unknown counts as not solid: one stream is the
// careful reading.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/drives/mount_table.hpp"

namespace tw {

enum class RotationalState : std::uint8_t { Solid, Rotational, Unknown };

// The kernel's word for a block device: its own queue, else the queue of the disk that holds
// the partition.
[[nodiscard]] RotationalState rotational_state(std::string_view sysfs_root, std::uint32_t major, std::uint32_t minor);
// The mount of a device: the last one of that device, else the deepest mount point holding the
// path with its links resolved.
[[nodiscard]] std::optional<MountRecord> mount_for_device(const std::vector<MountRecord>& mounts, const std::string& path,
                                                          dev_t device);
// Blocking: one stat of the path, reads in sysfs.
[[nodiscard]] bool is_solid_state(const std::vector<MountRecord>& mounts, const std::string& path,
                                  std::string_view sysfs_root = "/sys");

}  // namespace tw
