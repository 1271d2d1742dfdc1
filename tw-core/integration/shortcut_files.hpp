// The file side of shortcuts: what kind of shortcut an item is, a launcher's target, folder and
// comment, and changes to them that keep the launcher's comments and translations, and a
// symbolic link pointed elsewhere without a moment in which it is missing. Blocking: callers
// run these on a worker.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class ShortcutKind : std::uint8_t { SymbolicLink = 0, Application = 1, Link = 2, None = 3 };

struct LauncherFields {
  std::string target;    // Exec, or URL for a Link
  std::string start_in;  // Path
  std::string comment;   // Comment as stored, not localised
  std::optional<std::string> program;  // Application: the program the Exec line starts, found in PATH
  friend bool operator==(const LauncherFields&, const LauncherFields&) = default;
};

// Each field: absent leaves it, empty removes the key, any other text replaces the value.
struct LauncherChanges {
  std::optional<std::string> target, start_in, comment;
};

struct ShortcutEdit {
  std::string path;
  ShortcutKind kind = ShortcutKind::None;
  std::string target, shown_target;
  std::optional<std::string> start_in;
  std::string shown_start_in;
  std::optional<std::string> comment;
  std::string shown_comment;
};

[[nodiscard]] ShortcutKind shortcut_kind(std::string_view uri);
// A regular file of at most 1 MiB, read without blocking on a FIFO, kept with its comments and
// translations; none otherwise. The caller frees it.
[[nodiscard]] GKeyFile* load_launcher_file(const std::string& path);
[[nodiscard]] std::optional<LauncherFields> read_launcher_fields(const std::string& path, ShortcutKind kind);
// None on success, else the one message to show.
[[nodiscard]] std::optional<std::string> write_launcher_fields(const std::string& path, ShortcutKind kind,
                                                               const LauncherChanges& changes);
[[nodiscard]] std::optional<std::string> retarget_symlink(const std::string& path, const std::string& target);
// What the Shortcut tab's Apply changed, written; none on success, else the message.
[[nodiscard]] std::optional<std::string> apply_shortcut_changes(const ShortcutEdit& edit);
// "{name} could not be changed." for the path's file name.
[[nodiscard]] std::string could_not_change_text(const std::string& path);

}  // namespace tw
