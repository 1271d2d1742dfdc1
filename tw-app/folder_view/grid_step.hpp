// The keyboard step of a grouped grid: for a focused item or heading and a move, the item or
// heading the focus goes to, or nothing. Items of collapsed groups are never targets.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "tw-app/folder_view/group_slots.hpp"

namespace tw {

enum class GridMove : std::uint8_t { Left, Right, Up, Down, PageUp, PageDown, Home, End };

// An item (its position) or a heading (its group); `GridTarget` adds nothing.
using GridFocus = std::variant<SlotHeading, SlotItem>;
using GridTarget = SlotTarget;

// Left and Right are taken as they lie on screen: a right-to-left caller swaps them first.
[[nodiscard]] GridTarget grouped_grid_step(const GroupSlots& layout, const GridFocus& focus, GridMove move,
                                           std::uint32_t column, const RowMetrics& metrics);

// Whether a move that lands on an item keeps its column for the next one: the moves across the
// grid's lines (vertical ones downwards, horizontal ones in a grid that flows horizontally).
[[nodiscard]] bool move_keeps_column(const GroupSlots& layout, GridMove move);

}  // namespace tw
