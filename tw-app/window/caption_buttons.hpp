// The window buttons of the program's own title bar (minimize, maximize or restore, close).
// One group sits at each end of the bar and shows the buttons that the desktop's button
// layout ("gtk-decoration-layout") puts on its side, in the desktop's order; the maximize
// button follows the window's maximized state.
#pragma once

#include <gtk/gtk.h>

#include <string_view>
#include <vector>

G_BEGIN_DECLS
typedef enum {
  TW_CAPTION_SIDE_START = 0,
  TW_CAPTION_SIDE_END = 1,
} TwCaptionSide;
GType tw_caption_side_get_type(void);
#define TW_TYPE_CAPTION_SIDE (tw_caption_side_get_type())

#define TW_TYPE_CAPTION_BUTTONS (tw_caption_buttons_get_type())
G_DECLARE_FINAL_TYPE(TwCaptionButtons, tw_caption_buttons, TW, CAPTION_BUTTONS, GtkBox)
G_END_DECLS

namespace tw {

enum class CaptionKind { Minimize, Maximize, Close };

// The kinds one side shows for a layout such as "icon:minimize,maximize,close".
std::vector<CaptionKind> caption_kinds(std::string_view layout, TwCaptionSide side);

// One caption button (floating), for the maximize kind according to `maximized`.
GtkWidget* caption_button(CaptionKind kind, bool maximized);

// The glyph name that a caption button shows (kept on its image).
std::string_view caption_glyph_of(GtkWidget* button);

class CaptionButtons {
 public:
  static TwCaptionButtons* create(TwCaptionSide side);
  static TwCaptionSide side(TwCaptionButtons* buttons);
  static bool maximized(TwCaptionButtons* buttons);
};

}  // namespace tw
