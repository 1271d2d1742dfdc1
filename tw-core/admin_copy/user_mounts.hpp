// Whether ordinary users control a mount: a drive they may mount themselves, a mount made for a
// user, or a removable or loop device. Read from the mount tables and the kernel's device tree,
// below a system root so that tests can give a tree of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/drives/mount_table.hpp"

namespace tw {

struct UserFstabEntry {
  std::vector<std::string> mount_points;  // as written, and its real path when that differs
  std::optional<std::string> source;      // only an absolute path
  std::optional<std::string> device;      // the kernel's name, such as sdb1
};

struct UserMountFacts {
  std::string system_root = "/";
  std::vector<UserFstabEntry> user_fstab;
  // Entries of the user mount table: a mount id or a target path.
  std::vector<std::variant<std::uint64_t, std::string>> user_mounts;
};

[[nodiscard]] std::string udev_escape(std::string_view text);
[[nodiscard]] std::optional<std::string> resolve_dev_node(const std::string& system_root,
                                                          std::string_view path);
[[nodiscard]] std::optional<std::string> resolve_fstab_spec(const std::string& system_root,
                                                            std::string_view device_field);
[[nodiscard]] bool device_is_removable(const std::string& system_root, const std::string& device,
                                       int depth = 0);
// Reads the root's fstab and user mount table; none when fstab cannot be read.
[[nodiscard]] std::optional<UserMountFacts> user_mount_facts(const std::string& system_root);
[[nodiscard]] bool is_user_controlled_mount(const UserMountFacts& facts, const MountRecord& entry);

}  // namespace tw
