// The window's progress panel of running file operations. It holds its window weakly.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_TRANSFER_PANEL (tw_transfer_panel_get_type())
G_DECLARE_FINAL_TYPE(TwTransferPanel, tw_transfer_panel, TW, TRANSFER_PANEL, GtkWidget)
G_END_DECLS

namespace tw {

class TransferPanel {
 public:
  // A new panel for the window (floating).
  static TwTransferPanel* create(GtkWindow* window);
  // The window, or null once it is gone (a new reference).
  static GtkWindow* window(TwTransferPanel* panel);
  static GtkListBox* rows(TwTransferPanel* panel);
  // Whether it still shows an action.
  static bool shows_action(TwTransferPanel* panel);
};

}  // namespace tw
