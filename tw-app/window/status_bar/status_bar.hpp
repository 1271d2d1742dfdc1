// The status bar: item counts, and the update indicator (hidden until an update waits).
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_STATUS_BAR (tw_status_bar_get_type())
G_DECLARE_FINAL_TYPE(TwStatusBar, tw_status_bar, TW, STATUS_BAR, GtkWidget)
G_END_DECLS

namespace tw {

class StatusBar {
 public:
  static GtkLabel* counts(TwStatusBar* bar);
  static GtkButton* update_indicator(TwStatusBar* bar);
};

}  // namespace tw
