// Checks before an operation writes as administrator: every folder on the way must belong to
// root, be writable by nobody else, lie on a trusted local file system, and no drive that
// ordinary users can attach may be mounted there. Links are resolved here, so the operation is
// given the real folder.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/gio_node/into_admin.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

// Places that ordinary users may mount, grouped by their source.
struct UserMountTable {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  [[nodiscard]] std::vector<std::string> paths() const;
};

struct AdminMountContext {
  std::vector<MountRecord> mounts;  // in the order of the mount table
  UserMountTable user_mounts;
};

// Where the mount facts are read from; tests give files of their own.
struct AdminMountSources {
  std::string mountinfo = "/proc/self/mountinfo";
  std::string fstab = "/etc/fstab";
  std::string utab = "/run/mount/utab";
  std::string flatpak_info = "/.flatpak-info";
  std::string sys = "/sys";
};

template <typename T>
using AdminResult = std::expected<T, NodeError>;

// Item operations' side of the administrator back end.
[[nodiscard]] inline AdminResult<std::string> admin_uri_for_path(const std::string& path) {
  return path_to_admin_uri(path);
}
[[nodiscard]] bool btrfs_subvolume_info(const UserMountTable& table, const MountRecord& mount,
                                        const AdminMountSources& sources = {});

// Command side: refusals and the loading of the mount context.
[[nodiscard]] AdminResult<std::string> admin_refusal_message(std::string_view file_address);
[[nodiscard]] AdminResult<AdminMountContext> path_safety_note(
    const std::string& path, const AdminMountSources& sources = {});
[[nodiscard]] NodeError removable_path_note(const std::string& path);
[[nodiscard]] NodeError shared_path_note(const std::string& path);

[[nodiscard]] UserMountTable parse_user_mounts(std::string_view fstab, std::string_view utab);

// The checks themselves.
[[nodiscard]] AdminResult<std::string> check_admin_folder(std::string_view address,
                                                          const AdminMountSources& sources = {});
[[nodiscard]] AdminResult<std::string> check_admin_item(std::string_view address,
                                                        const AdminMountSources& sources = {});
[[nodiscard]] AdminResult<std::string> resolve_admin_target_folder(
    const AdminMountContext& context, const std::string& path,
    const AdminMountSources& sources = {});
[[nodiscard]] AdminResult<void> admin_folder_is_safe(const AdminMountContext& context,
                                                     const std::string& folder,
                                                     const std::string& named_path,
                                                     const AdminMountSources& sources = {});
[[nodiscard]] bool is_safe_admin_mount(const MountRecord& mount);
[[nodiscard]] std::optional<std::string> user_mount_containing(const UserMountTable& table,
                                                               std::string_view path);

// Makes check_admin_folder the check of folders that administrator copies merge into.
void install_admin_merge_check();
// As install_admin_merge_check, and gives every run the system's administrator service and
// check_admin_folder for the destinations a person goes on to as administrator.
void install_admin_roads();

// Whole-component containment: /media contains /media/usb but not /mediafiles.
[[nodiscard]] bool path_is_within(std::string_view ancestor, std::string_view path);

}  // namespace tw
