// The one visual shape of every dialog: title, message, scrolling body, error line and a
// footer of buttons. Hosted by a dialog window or by the in-window dialog layer.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_DIALOG_FRAME (tw_dialog_frame_get_type())
G_DECLARE_FINAL_TYPE(TwDialogFrame, tw_dialog_frame, TW, DIALOG_FRAME, GtkWidget)
G_END_DECLS

namespace tw {

// Template children, bound by name from dialog-frame.ui.
struct DialogFrameParts {
  GtkBox* column = nullptr;
  GtkLabel* title_label = nullptr;
  GtkLabel* message_label = nullptr;
  GtkImage* message_icon = nullptr;
  GtkScrolledWindow* scroller = nullptr;
  GtkBox* body = nullptr;
  GtkLabel* error_label = nullptr;
  GtkBox* actions = nullptr;
};

TwDialogFrame* dialog_frame_create();
const DialogFrameParts& dialog_frame_parts(TwDialogFrame* frame);

}  // namespace tw
