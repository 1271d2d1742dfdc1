// TwAccentClip: shows a fixed rectangle of its one child, the child laid out at its own natural
// size and shifted so that the rectangle's corner sits at the clip's corner. Command icons lay
// an accent-coloured copy of a glyph over the plain one through it, so that only one region of
// the icon takes the accent colour. Also the colours of the tint classes of the program's icons.
#pragma once

#include <gtk/gtk.h>

#include <string>

G_BEGIN_DECLS
#define TW_TYPE_ACCENT_CLIP (tw_accent_clip_get_type())
G_DECLARE_FINAL_TYPE(TwAccentClip, tw_accent_clip, TW, ACCENT_CLIP, GtkWidget)
G_END_DECLS

namespace tw {

struct AccentClip {
  // Negative sizes count as 0. The clip is not targetable and presentational.
  [[nodiscard]] static TwAccentClip* create(GtkWidget* child, int x, int y, int width, int height);
};

// One rule per coloured tint class: ".tinted.<class> { color: <colour>; }".
[[nodiscard]] std::string tint_stylesheet();

}  // namespace tw
