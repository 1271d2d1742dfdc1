// The details pane at the right of the files: details of the selection, or its preview in preview mode. Its resize control is the keyboard face of its divider.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>
#include "tw-app/resizer_control/resizer_control.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DETAILS_PANE (tw_details_pane_get_type())
G_DECLARE_FINAL_TYPE(TwDetailsPane, tw_details_pane, TW, DETAILS_PANE, GtkWidget)
G_END_DECLS

namespace tw {

class DetailsPane {
 public:
  static TwResizerControl* resizer(TwDetailsPane* pane);
  static void set_preview_mode(TwDetailsPane* pane, bool preview);
  static bool preview_mode(TwDetailsPane* pane);
};

}  // namespace tw
