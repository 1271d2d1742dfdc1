// Where a Quick access tile dropped on its grid goes.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <span>
#include <string>

#include "tw-app/window/home_page/home_page.hpp"

namespace tw {

// The pin before which the tile goes; none: after the last tile.
struct TileDropPlace {
  std::optional<std::string> before;
};

// A drop past the middle of a tile, or in the 20-pixel gap to its right, lands after that tile;
// elsewhere on a tile, before it; away from every tile, last. No place (nullopt) when the tile
// under the point is not one of the grid's own or its bounds cannot be had.
[[nodiscard]] std::optional<TileDropPlace> tile_drop_place(GtkFlowBox* grid, std::span<const HomeItem> items,
                                                           double x, double y);

}  // namespace tw
