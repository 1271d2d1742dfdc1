// Whole-pane selection changes on a view's selection model: all, none, inverted, and exactly the
// items whose names match a wildcard pattern. Each is one selection change, so a view redraws
// once whatever the number of items.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tw {

enum class SelectMode : std::uint8_t { All = 0, None = 1, Invert = 2 };

void apply_select_mode(GtkSelectionModel* model, SelectMode mode);

// The item name at a position, or none for rows that hold no item (group headings).
using NameAt = std::function<std::optional<std::string_view>(guint position)>;

// Positions whose names match the trimmed pattern ("*" any run, "?" one character, both sides
// lower-cased); an empty pattern matches nothing. The caller owns the bitset.
GtkBitset* matching_positions(std::string_view pattern, guint count, const NameAt& name_at);

// Makes the selection exactly the given positions.
void select_exactly(GtkSelectionModel* model, const GtkBitset* positions);

// The text trimmed of Unicode white space at both ends.
std::string_view trim_pattern(std::string_view text);

}  // namespace tw
