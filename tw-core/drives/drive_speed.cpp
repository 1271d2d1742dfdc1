/*
 * Decides whether a path lies on solid-state storage. is_solid_state stats the path, finds its
 * mount with mount_for_device, and then either judges by the file system type or asks
 * rotational_state about a device number. Each doubtful outcome ends as false.
 */
#include "tw-core/drives/drive_speed.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace tw {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_small(const fs::path& file) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &text, &length, nullptr)) return std::nullopt;
  std::string out(text, length);
  g_free(text);
  return out;
}

}  // namespace

RotationalState rotational_state(std::string_view sysfs_root, std::uint32_t major, std::uint32_t minor) {
  // Device 8:1 is looked up as "dev/block/8:1" below the root. That entry is a link into the
  // device tree, so ".." after it means the folder above the real device, not "dev/block".
  const fs::path device = fs::path(sysfs_root) / "dev/block" / (std::to_string(major) + ":" + std::to_string(minor));
  auto text = read_small(device / "queue/rotational");
  // A partition has no queue of its own; its disk, one folder up, has.
  if (!text) text = read_small(device / "../queue/rotational");
  if (!text) return RotationalState::Unknown;
  std::string_view value = *text;
  while (!value.empty() && g_ascii_isspace(value.front())) value.remove_prefix(1);
  while (!value.empty() && g_ascii_isspace(value.back())) value.remove_suffix(1);
  if (value == "0") return RotationalState::Solid;
  if (value == "1") return RotationalState::Rotational;
  return RotationalState::Unknown;
}

std::optional<MountRecord> mount_for_device(const std::vector<MountRecord>& mounts, const std::string& path,
                                            dev_t device) {
  // Going backwards lets the latest mount of a device win when it is mounted more than once.
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
    if (it->major == ::major(device) && it->minor == ::minor(device)) return *it;
  // A btrfs subvolume can report a device number that no mount record carries, so the path decides
  // then. Its links are resolved first because mount points are compared as text.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  const std::string canonical = resolved;
  std::free(resolved);
  if (const MountRecord* mount = mount_for_path(mounts, canonical)) return *mount;
  return std::nullopt;
}

bool is_solid_state(const std::vector<MountRecord>& mounts, const std::string& path, std::string_view sysfs_root) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return false;
  const dev_t device = status.st_dev;
  const auto mount = mount_for_device(mounts, path, device);
  RotationalState state = RotationalState::Unknown;
  // Major 0 marks a device number with no block device behind it, for which sysfs has no queue to
  // read.
  if (::major(device) != 0) {
    // A FUSE driver on a block device (ntfs-3g) is slow whatever the drive.
    if (mount && mount->fs_type.starts_with("fuse")) return false;
    state = rotational_state(sysfs_root, ::major(device), ::minor(device));
  } else if (mount) {
    // A virtual device: memory, a share, or a file system (btrfs) that names its drive as source.
    if (mount->fs_type == "tmpfs" || mount->fs_type == "ramfs") {
      state = RotationalState::Solid;
    } else if (!mount->fs_type.starts_with("fuse") && mount->source.size() >= 5 && mount->source.starts_with("/dev/")) {
      // The number needed is st_rdev, the device that the node stands for; st_dev would be the
      // file system that holds the node.
      struct stat node{};
      if (::stat(mount->source.c_str(), &node) == 0 && ::major(node.st_rdev) != 0)
        state = rotational_state(sysfs_root, ::major(node.st_rdev), ::minor(node.st_rdev));
    }
  }
  return state == RotationalState::Solid;
}

}  // namespace tw
