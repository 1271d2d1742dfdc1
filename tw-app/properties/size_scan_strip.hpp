// The strip above the status bar that shows a running folder-size scan, with its cancel button.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_SIZE_SCAN_STRIP (tw_size_scan_strip_get_type())
G_DECLARE_FINAL_TYPE(TwSizeScanStrip, tw_size_scan_strip, TW, SIZE_SCAN_STRIP, GtkWidget)
G_END_DECLS

namespace tw {

class SizeScanStrip {
 public:
  static TwSizeScanStrip* create();
  static GtkLabel* text(TwSizeScanStrip* part);
};

}  // namespace tw
