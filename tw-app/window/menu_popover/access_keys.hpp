// Access keys of legacy menus: the preset keys (an explicit position, the table of well-known
// labels, the Undo/Redo rule) and the keys the popover gives the remaining rows.
#pragma once

#include <glib.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct AccessKey {
  std::size_t byte_offset = 0;
  gunichar key = 0;  // lower case
  friend bool operator==(const AccessKey&, const AccessKey&) = default;
};

struct AccessKeyLabel {
  std::string_view label;
  std::optional<std::size_t> position;  // a character index
};

// An ASCII digit or letter, or an alphabetic (from U+00AA) or numeric (from U+00B2) character.
bool access_key_char(gunichar c);
// The key at a character index of the label, when that character qualifies.
std::optional<AccessKey> char_key_at(std::string_view label, std::size_t index);
// The preset key of each label, in order; repeats are not resolved.
std::vector<std::optional<AccessKey>> menu_access_keys(std::span<const AccessKeyLabel> labels);
// Preset keys, then for each row still without one the first free word start, else the first
// free qualifying character.
std::vector<std::optional<AccessKey>> assign_access_keys(std::span<const AccessKeyLabel> labels);

}  // namespace tw
