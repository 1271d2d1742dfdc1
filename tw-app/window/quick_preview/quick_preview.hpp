// The quick preview layer over a window's content: title, subtitle, open and close buttons over the preview body.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_QUICK_PREVIEW_LAYER (tw_quick_preview_layer_get_type())
G_DECLARE_FINAL_TYPE(TwQuickPreviewLayer, tw_quick_preview_layer, TW, QUICK_PREVIEW_LAYER, GtkWidget)
G_END_DECLS

namespace tw {

struct QuickPreview {
  TwQuickPreviewLayer* layer = nullptr;
  GtkLabel* title = nullptr;
  GtkLabel* subtitle = nullptr;
  GtkButton* open = nullptr;
  GtkButton* close = nullptr;
  GtkStack* body = nullptr;
  GtkBox* room = nullptr;

  // Builds the layer as an overlay child of `overlay` (hidden) and returns its parts.
  static QuickPreview build(GtkOverlay* overlay);
  // Hides the layer when it is shown.
  void close_layer() const;
  bool shown() const;
};

}  // namespace tw
