// The tabs of a window in its title bar.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_TAB_STRIP (tw_tab_strip_get_type())
G_DECLARE_FINAL_TYPE(TwTabStrip, tw_tab_strip, TW, TAB_STRIP, GtkWidget)
G_END_DECLS

namespace tw {

class TabStrip {
 public:
  // The box the tab widgets go in, in tab order.
  static GtkBox* tabs(TwTabStrip* strip);
};

}  // namespace tw
