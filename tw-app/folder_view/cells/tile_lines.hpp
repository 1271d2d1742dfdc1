// TwTileLines holds a tile's text lines and, after every allocation, lets the cell check
// whether the name wrapped (the size line then gives way to the name's second line).
#pragma once

#include <gtk/gtk.h>

#include <functional>

G_BEGIN_DECLS
#define TW_TYPE_TILE_LINES (tw_tile_lines_get_type())
G_DECLARE_FINAL_TYPE(TwTileLines, tw_tile_lines, TW, TILE_LINES, GtkWidget)
G_END_DECLS

namespace tw {

class TileLines {
 public:
  // `after_allocate` runs after each allocation (it must change no widget there).
  [[nodiscard]] static TwTileLines* create(GtkWidget* child, std::function<void()> after_allocate);
};

}  // namespace tw
