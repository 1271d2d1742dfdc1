// The 14 icon sizes of the item views, smallest first.
// Hook: the item views will own this table (with the sizes' layout); the command titles read it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tw {

struct IconSize {
  std::string_view name;            // "small", "icons-22" ...
  std::string_view alternative_id;  // "icons-small", "icons-22" ...
  std::optional<std::string_view> title;  // English message id, only four sizes have one
  unsigned pixels = 0;
};

extern const std::array<IconSize, 14> kIconSizeTable;

// Exact, case-sensitive match of a size's name; gives its index (0 to 13).
std::optional<std::size_t> icon_size_from_name(std::string_view name);

}  // namespace tw
