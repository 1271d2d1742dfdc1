// Human titles and categories of commands, for the shortcuts window and the command palette.
// Every title is an English message id, translated at the moment of the lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Also the order of the shortcuts window's sections.
enum class ShortcutCategory : std::uint8_t {
  Navigation = 0,
  TabsAndWindows = 1,
  Selection = 2,
  Files = 3,
  View = 4,
  Search = 5,
  TextSize = 6,
};

// The translated title of a category.
std::string shortcut_category_title(ShortcutCategory category);

struct CommandTitle {
  ShortcutCategory category = ShortcutCategory::Navigation;
  std::string title;  // translated
  friend bool operator==(const CommandTitle&, const CommandTitle&) = default;
};

// The title of a command of the shortcut registry (exact, case-sensitive names).
std::optional<CommandTitle> keyboard_options_rows(std::string_view name);
// keyboard_options_rows, else the commands that only the palette offers.
std::optional<CommandTitle> palette_extra_commands(std::string_view name);

}  // namespace tw
