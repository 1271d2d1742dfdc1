// The layer over a browser window's content that carries the quick preview card: it covers the
// content (which takes no input while the card is open) and places the card in its middle.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_QUICK_PREVIEW_LAYER (tw_quick_preview_layer_get_type())
G_DECLARE_FINAL_TYPE(TwQuickPreviewLayer, tw_quick_preview_layer, TW, QUICK_PREVIEW_LAYER, GtkWidget)
G_END_DECLS

namespace tw {

class QuickPreviewLayer {
 public:
  // A hidden layer holding `card`, added as an overlay of `overlay` over its current child.
  static TwQuickPreviewLayer* install(GtkOverlay* overlay, GtkWidget* card);
  [[nodiscard]] static GtkWidget* card(TwQuickPreviewLayer* layer);
  // Shows or hides the layer; the covered content takes focus and pointer input only while closed.
  static void set_open(TwQuickPreviewLayer* layer, bool open);
  // The card's bounds in the layer's coordinates; false when they cannot be computed.
  [[nodiscard]] static bool card_bounds(TwQuickPreviewLayer* layer, graphene_rect_t* bounds);
};

}  // namespace tw
