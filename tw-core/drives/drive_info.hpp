// What a drive is, read from the mount table, sysfs and udev: its kind ("Local Disk",
// "Removable Disk", "Network Drive", "CD Drive") and the name of its file system.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/drives/mount_table.hpp"

namespace tw {

enum class DriveKind : std::uint8_t { LocalDisk = 0, RemovableDisk = 1, NetworkDrive = 2, CdDrive = 3 };

struct BlockDeviceFacts {
  std::string label;
  std::optional<std::string> fs_type;
  std::optional<std::string> fs_version;
  bool removable = false;
  bool optical = false;
  friend bool operator==(const BlockDeviceFacts&, const BlockDeviceFacts&) = default;
};

struct DriveInfo {
  std::string kind_text;    // translated
  std::string file_system;  // "NTFS", "ext4" ...; empty when unknown
  friend bool operator==(const DriveInfo&, const DriveInfo&) = default;
};

// Where the probe reads; the tests point it at a fixture.
struct DeviceRoots {
  std::string dev = "/dev/";
  std::string sys_class_block = "/sys/class/block";
  std::string udev_data = "/run/udev/data";
};

// The facts of a mount source such as /dev/sda1; empty when nothing can be read.
[[nodiscard]] BlockDeviceFacts probe_block_device(std::string_view source, const DeviceRoots& roots = {});
[[nodiscard]] DriveKind drive_kind_for(std::string_view mount_fs_type, bool remote, const BlockDeviceFacts& facts);
[[nodiscard]] std::string file_system_display_name(std::string_view mount_fs_type, const BlockDeviceFacts& facts);
// The English text of a kind (its message id).
[[nodiscard]] const char* drive_kind_text(DriveKind kind);
// The facts of the last mount whose mount point is exactly the path; none for any other path.
[[nodiscard]] std::optional<DriveInfo> drive_info_in(const std::vector<MountRecord>& mounts, std::string_view path,
                                                     const DeviceRoots& roots = {});
// The same for a location's local path, from the given mount table or else the process's.
[[nodiscard]] std::optional<DriveInfo> read_drive_info(std::string_view location,
                                                       const std::vector<MountRecord>* mounts = nullptr);

// What the properties window and the details pane show of a mounted drive.
struct DriveFacts {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> space;  // free, total; total never 0
  std::string mount_point;
  std::string source;       // escapes decoded
  std::string file_system;  // display name
  std::string label;        // may be empty
  DriveKind kind = DriveKind::LocalDisk;
  friend bool operator==(const DriveFacts&, const DriveFacts&) = default;
};

}  // namespace tw
