#pragma once
// The This PC page's tile geometry for a view mode at a text size.

#include <cstdint>

#include "tw-app/text_size/text_size.hpp"

namespace tw {

// What a pane tells the This PC page about its view.
struct PcViewOptions {
  std::uint8_t view_mode = 3;   // 0 details, 1 list, 2 icons, 3 tiles, 4 content
  std::uint8_t icon_size = 9;   // index into kIconSizes
  bool descending = false;
  bool compact = false;         // the window's compact density
  std::uint8_t sort_column = 1; // the page's column, 0 Name to 6 Network Location
  std::uint8_t grouping = 0;    // 0 by kind to 6 none
  friend bool operator==(const PcViewOptions&, const PcViewOptions&) = default;
};

enum class PcLayoutType : std::uint8_t { Tiles = 0, Content = 1, Icons = 2, List = 3, Details = 4 };

struct PcLayout {
  PcLayoutType type = PcLayoutType::Tiles;
  int icon_size = 48;  // pixels
  int width = 0;       // the tile or cell width; 0 where the row takes the page's width
  int height = 0;      // the tile or row height
  double column_scale = 1;  // details: the text size factor, at least 1
};

// Icons of 16 pixels or less are laid out as the list.
[[nodiscard]] PcLayout pc_tile_geometry(const PcViewOptions& options, TextSize size);

// Nearest pixel, halves going down.
[[nodiscard]] int round_half_down(double x);

}  // namespace tw
