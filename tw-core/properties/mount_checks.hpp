// What the properties windows read from the mount table: whether a folder asked for as a drive
// is a mount point, and whether that drive can hold folder customisations.
#pragma once

#include <string_view>
#include <vector>

#include "tw-core/drives/mount_table.hpp"

namespace tw {

// Network and FUSE types, whose folders keep no customisations.
[[nodiscard]] bool is_network_or_fuse_type(std::string_view type);

// Whether a record's mount point is the path, byte for byte.
[[nodiscard]] bool mount_point_listed(const std::vector<MountRecord>& table, std::string_view path);
// Whether the visible mount at the path (the last record there) may hold customisations, leaving
// aside whether its metadata can be written.
[[nodiscard]] bool mount_allows_customizing(const std::vector<MountRecord>& table, std::string_view path);

// A location without a local path, or an unreadable table, gives false.
[[nodiscard]] bool is_mount_point(std::string_view location);
// The same over a table the caller read; the path is compared as bytes, whatever its encoding.
[[nodiscard]] bool is_mount_point_in(const std::vector<MountRecord>& table, std::string_view location);
// Also asks GIO whether the location's "metadata" namespace is writable: may touch the disk.
[[nodiscard]] bool drive_supports_customizing(std::string_view location);

}  // namespace tw
