// The built-in keyboard accelerators, one constant table per kind of command. Accelerators
// are in GTK's syntax; a row's alternatives are one text joined by "|".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Which built-in table a listed entry came from.
enum class ShortcutSource : std::uint8_t {
  Application = 0,
  Window = 1,
  Edit = 2,
  Selection = 3,
  History = 4,
  Region = 5,
  Pane = 6,
  FolderTree = 7,
  ContextMenu = 8,
};

// One element of the registry's list of shortcuts.
struct ShortcutEntry {
  std::string name;    // detailed command name
  std::string accels;  // defaults joined by "|"
  ShortcutSource source = ShortcutSource::Application;
  friend bool operator==(const ShortcutEntry&, const ShortcutEntry&) = default;
};

// Target of a window-table row.
struct WindowTarget {
  enum class Kind : std::uint8_t { Action = 0, NewWindow = 1, ShowTab = 2, Reveal = 3 };
  Kind kind = Kind::Action;
  std::string_view action;  // window action id for Kind::Action
  std::uint32_t tab = 0;    // 1-9, 0 the last tab, for Kind::ShowTab
  friend bool operator==(const WindowTarget&, const WindowTarget&) = default;
};
// `win.<id>`, `app.new-window`, `win.show-tab-number::N` or `reveal-in-navigation-pane`.
std::string command_name(const WindowTarget& target);

struct WindowShortcutRow {
  WindowTarget target;
  std::string_view accels;
};
// Rows whose target is a window action id (edit, history and pane keys).
struct ActionShortcutRow {
  std::string_view action;  // window action id
  std::string_view accels;
};
// Rows of the two-command tables: selection (0 select all, 1 clear) and regions (0 next,
// 1 previous); `name` is the command name.
struct PairShortcutRow {
  std::uint8_t which = 0;
  std::string_view name;
  std::string_view accels;
};
// Rows named by a bare command (folder tree and context menu keys).
struct NamedShortcutRow {
  std::string_view name;
  std::string_view accels;
};

std::span<const WindowShortcutRow> window_shortcut_table();    // 23 rows
std::span<const ActionShortcutRow> edit_shortcut_table();      // 14 rows
std::span<const PairShortcutRow> selection_shortcut_pair();    // 2 rows
std::span<const ActionShortcutRow> history_shortcut_table();   // 7 rows
std::span<const PairShortcutRow> region_shortcut_pair();       // 2 rows
std::span<const ActionShortcutRow> pane_shortcut_keys();       // 2 rows
std::span<const NamedShortcutRow> folder_tree_shortcut_keys(); // 3 rows
std::span<const NamedShortcutRow> context_menu_shortcut_keys();// 2 rows

// The keys that the preference `extra_keyboard_shortcuts` switches off, in their fixed order.
extern const std::array<const char*, 39> kExtraKeys;
// Whether the accelerator parses to exactly the key value and modifiers of an extra key.
bool is_extra_key(std::string_view accelerator);

// The view-mode names of the application list's view rows, largest icons first.
inline constexpr std::array<std::string_view, 8> kViewModeNames = {
    "extra-large", "large", "medium", "small", "compact", "details", "tiles", "content"};

}  // namespace tw
