// Small widget builders shared by the This PC page and the home page tiles.
#pragma once

#include <gtk/gtk.h>

#include <span>

#include "tw-app/window/home_page/home_page.hpp"

namespace tw {

// A right-aligned number cell of the This PC page, `width` pixels wide.
[[nodiscard]] GtkLabel* new_pc_number_label(int width);
// A drive tile's content: the icon, then the lines box with the name label first in it.
[[nodiscard]] GtkBox* pc_tile_box(GtkWidget* icon, GtkWidget* name, GtkBox* lines);

// The record of the flow box's first selected tile; null when none is selected or no record is
// that tile's.
[[nodiscard]] const HomePinTile* selected_home_tile(GtkFlowBox* flow_box, std::span<const HomePinTile> tiles);
// The Properties key on the home page's tile flow box: the selected tile's Properties, through
// "properties-of" with its address. False (the key goes on to other handlers) when the widget is
// not a flow box or no selected tile has an address.
bool home_tile_properties(GtkWidget* widget, std::span<const HomePinTile> tiles);

}  // namespace tw
