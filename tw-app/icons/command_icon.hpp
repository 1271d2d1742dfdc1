// The icon of a command in the command bar and in menus.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace tw {

// The command's glyph image (its picture from the picture folder when it has one), with the
// accent part of the glyph over it where the icon has one; the accent shows only while the
// font's glyph is drawn.
GtkWidget* new_command_icon(std::string_view glyph, int pixel_size, std::string_view action);

}  // namespace tw
