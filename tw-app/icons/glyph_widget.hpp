// TwGlyphImage: the image widget of the program's glyphs. It is a GtkImage in every way (icon
// name, paintable, pixel size, recolouring, the "image" node), except that it has no baseline:
// a GtkImage works its baseline out from the font's metrics, which costs a text context and a
// shaped sample string per image, and the glyphs sit centred, where no baseline is used.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_GLYPH_IMAGE (tw_glyph_image_get_type())
GType tw_glyph_image_get_type(void) G_GNUC_CONST;
#define TW_IS_GLYPH_IMAGE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), TW_TYPE_GLYPH_IMAGE))
G_END_DECLS

namespace tw {

// An empty glyph image.
GtkWidget* glyph_image_new();

}  // namespace tw
