// The details view's width bounds per column, in a header of their own so that the
// accessible column resizers share them without linking the view.
#pragma once

#include <array>
#include <cstdint>

#include "tw-app/folder_view/details/stored_widths.hpp"

namespace tw {

struct ColumnBounds {
  std::uint32_t min;
  std::uint32_t max;
};

// Logical widths at 100 % text, by column number Name (0) .. Tags (12).
inline constexpr std::array<ColumnBounds, kDetailsColumnCount> kColumnBounds = {{
    {140, 1600}, {100, 1000}, {140, 1600}, {140, 1600}, {100, 1000}, {80, 1000}, {70, 600},
    {100, 1000}, {70, 600}, {80, 1000}, {80, 1000}, {70, 600}, {80, 1000}}};

// What a column's fixed width adds to its logical width: 2 for Name, 14 for Size.
inline constexpr std::array<int, kDetailsColumnCount> kColumnAdjustments = {2, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0};

}  // namespace tw
