// Whether the target of a shortcut (a symbolic link, or a link file's local path) is still
// there, and when it is not, whether a missing drive or network mount explains it. Blocking:
// callers run these on a worker.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tw {

struct ShortcutUnavailable {
  std::string target;
  std::string mount_root;
  friend bool operator==(const ShortcutUnavailable&, const ShortcutUnavailable&) = default;
};
struct ShortcutMoved {
  std::string target;
  friend bool operator==(const ShortcutMoved&, const ShortcutMoved&) = default;
};
using ShortcutProblem = std::variant<ShortcutUnavailable, ShortcutMoved>;

struct ShortcutIntact {
  std::string target;
  friend bool operator==(const ShortcutIntact&, const ShortcutIntact&) = default;
};
// A link or path that cannot be read counts as intact: activation goes on with the item.
struct ShortcutUnreadable {
  friend bool operator==(const ShortcutUnreadable&, const ShortcutUnreadable&) = default;
};
using ShortcutCheck = std::variant<ShortcutIntact, ShortcutProblem, ShortcutUnreadable>;

// "/a/./b/../c" as "/a/c", without asking the file system.
[[nodiscard]] std::string lexically_normal_path(std::string_view path);
// The place where drives or network folders are mounted that holds the path, or none:
// media/<user>/<drive>, run/media/<user>/<drive>, mnt/<name>, run/user/<uid>/gvfs/<mount>.
[[nodiscard]] std::optional<std::string> shortcut_mount_root(std::string_view path);

// Whether something is at the path, links not followed (a dangling link is something). Only
// ENOENT and ENOTDIR mean missing; then a drive folder that is not mounted now (an empty folder
// left behind by an unmounted drive is not the drive) makes it unavailable.
[[nodiscard]] ShortcutCheck check_shortcut_path(std::string_view path);
// Follows the chain of links to its end, at most 40 of them (a longer chain or a cycle has
// moved), and tells what is there as `check_shortcut_path` does.
[[nodiscard]] ShortcutCheck resolve_shortcut(std::string_view link_path);

}  // namespace tw
