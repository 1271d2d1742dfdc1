// Watches a popover: when it closes with the keyboard focus inside, the focus goes back to the
// widget it hangs on (or the nearest ancestor that takes it), and the tooltip under the
// pointer is looked up again so that it shows without another pointer move.
#pragma once

#include <gtk/gtk.h>

namespace tw {

class TooltipGuard {
 public:
  static void attach(GtkPopover* popover);
  // What runs when a guarded popover closes.
  static void on_closed(GtkPopover* popover);
};

}  // namespace tw
