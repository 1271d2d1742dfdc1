// Program glyphs shown as small images (palette rows, navigation buttons).
// Hook: the icons code will draw the program's own glyph font here; until then each glyph id
// shows the nearest symbolic icon of the theme.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace tw {

// A centred image with the style class "glyph" and the presentation role, showing the glyph
// at the pixel size; it follows theme and scale changes.
GtkWidget* new_glyph_image(std::string_view glyph, int pixel_size);
// Shows the glyph in an existing image at the pixel size (a themed icon follows theme changes).
void set_icon_image(GtkImage* image, std::string_view glyph, int pixel_size);
// The glyph id an image made above shows (empty for other widgets).
std::string_view glyph_image_id(GtkWidget* image);

}  // namespace tw
