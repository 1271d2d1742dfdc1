// The strip above the status bar that shows a running folder-size scan, with its cancel button
// (which dismisses the strip once the scan has ended).
#pragma once

#include <gtk/gtk.h>

#include <string>

G_BEGIN_DECLS
#define TW_TYPE_SIZE_SCAN_STRIP (tw_size_scan_strip_get_type())
G_DECLARE_FINAL_TYPE(TwSizeScanStrip, tw_size_scan_strip, TW, SIZE_SCAN_STRIP, GtkWidget)
G_END_DECLS

namespace tw {

class SizeScanStrip {
 public:
  static TwSizeScanStrip* create();
  static GtkLabel* text(TwSizeScanStrip* part);
  static GtkButton* button(TwSizeScanStrip* part);
  // "Cancel scan", sensitive, and the strip shown.
  static void show_running(TwSizeScanStrip* part);
  // "Cancelling size scan…" with the button insensitive.
  static void show_cancelling(TwSizeScanStrip* part);
  // The finished text with the button "Dismiss".
  static void show_finished(TwSizeScanStrip* part, const std::string& text);
};

}  // namespace tw
