// Everything the tabs of one item's properties window show, read in one query off the main
// thread, and what the user may change there.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/drives/drive_info.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

struct ItemFacts {
  Entry entry;
  std::optional<std::int64_t> created;
  std::optional<std::int64_t> accessed;
  std::optional<std::uint64_t> allocated_size;
  std::optional<DriveFacts> drive;  // a folder that is a mount point
  std::optional<std::string> parent;  // none at a root
  std::optional<std::string> owner;
  std::optional<std::string> group;
  std::optional<std::string> link_target;
  std::optional<std::string> default_app_name;
  std::optional<std::string> default_app_icon;  // serialised
  std::optional<std::string> trash_target;      // a top-level recycle-bin item's file
  std::optional<std::string> custom_icon;       // never empty
  std::optional<std::uint32_t> uid;
  std::optional<std::uint32_t> gid;
  std::optional<std::uint32_t> mode;
  bool links_to_folder = false;
  std::optional<bool> can_read;
  std::optional<bool> can_write;
  std::optional<bool> can_execute;
};

// The attributes of the one query.
extern const char* const kItemFactsAttributes;

// The volume whose mount point is `path` (the last record there, the one in force), without its
// space, for a drive GIO does not call remote; none for any other path.
[[nodiscard]] std::optional<DriveFacts> mounted_drive_in(const std::vector<MountRecord>& table, std::string_view path,
                                                         const DeviceRoots& roots = {}, bool remote = false);

// Blocking (a worker): the facts of the drive mounted on the file itself, with its space; none
// when the file has no local path in UTF-8, the mount table cannot be read or no mount point is
// the path. The table and device folders may be given (tests).
[[nodiscard]] std::optional<DriveFacts> drive_facts_for_file(GFile* file, const std::vector<MountRecord>* mounts = nullptr,
                                                            const DeviceRoots& roots = {});

// Blocking: runs on a worker. A failure is the user's sentence for it.
[[nodiscard]] std::expected<ItemFacts, std::string> read_item_facts(std::string_view location);

// Whether the item lies in a previous version: by its folder names or under a known snapshot root.
[[nodiscard]] bool item_in_snapshot(const ItemFacts& facts, std::span<const std::string> snapshot_roots);
[[nodiscard]] bool item_can_rename(const ItemFacts& facts, std::span<const std::string> snapshot_roots,
                                   bool standard_folder);
// Only the owner changes permissions, never through a link; `login` is the user's login name.
[[nodiscard]] bool item_can_change_permissions(const ItemFacts& facts, std::span<const std::string> snapshot_roots,
                                               const std::optional<std::string>& login);
// The login name of this process's user, none when it is not UTF-8.
[[nodiscard]] std::optional<std::string> current_login_name();

}  // namespace tw
