// The freedesktop.org Trash written by the program itself, for local items, when GIO cannot
// trash a host file from inside a Flatpak sandbox. Every step works on folder descriptors:
// nothing follows a link, nothing replaces an existing entry, and the item is only ever moved.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/sandbox.hpp"
#include "tw-core/gio_node/node_streams.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace tw {

struct HostTrashContext {
  std::string data_home;  // the host's data folder
  std::uint32_t uid = 0;
};

// Where files not on the sandbox's own side are read: the root prefix of the host's files
// ("/run/host" in a sandbox); tests point it at a folder of their own.
struct HostFiles {
  std::string fstab = "/run/host/etc/fstab";
  std::string mountinfo = "/proc/self/mountinfo";
};

// Moves the item at the local path into a trash directory with its record. Never deletes.
[[nodiscard]] NodeResult<void> host_trash_item(const HostTrashContext& context,
                                               const std::string& path, GCancellable* cancellable,
                                               const HostFiles& files = {});

// In a sandbox HOST_XDG_DATA_HOME when it is an absolute path, else ~/.local/share; outside,
// the user's data folder.
[[nodiscard]] std::string host_data_home();

// The top-directory trash of a mount point: ".Trash/<uid>" when ".Trash" is a real sticky
// folder, else ".Trash-<uid>"; made when missing; none when neither can be had.
[[nodiscard]] std::optional<std::string> find_topdir_trash(std::uint32_t uid,
                                                           const std::string& mount_point);
// Makes the folder (mode 0700, not its parents); true only for a real folder owned by `uid`.
[[nodiscard]] bool ensure_private_dir(const std::string& path, std::uint32_t uid);
[[nodiscard]] NodeResult<int> open_private_dir(const std::string& path, std::uint32_t uid);

[[nodiscard]] std::string trash_info_text(std::string_view original_path);
// The trash name of attempt `number` (1: the item's own name).
[[nodiscard]] std::string trash_entry_name(std::string_view name, unsigned number);
// 0 or the system error number.
[[nodiscard]] int rename_no_replace(int from_folder, const std::string& from_name, int to_folder,
                                    const std::string& to_name);

[[nodiscard]] bool is_system_internal_mount(const MountRecord& entry);
[[nodiscard]] bool host_fstab_has_notrash(const std::string& mount_point,
                                          const std::string& fstab = HostFiles{}.fstab);

}  // namespace tw
