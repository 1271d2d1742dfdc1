// Reading and pressing a transfer panel's named children, for the panel's tests.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"

namespace tw::testing {

inline std::string text_of(TwTransferPanel* panel, const char* child) {
  GtkWidget* widget = TransferPanel::child(panel, child);
  return GTK_IS_LABEL(widget) ? gtk_label_get_text(GTK_LABEL(widget)) : std::string();
}
inline bool shown(TwTransferPanel* panel, const char* child) {
  return gtk_widget_get_visible(TransferPanel::child(panel, child));
}
inline double bar(TwTransferPanel* panel) {
  return gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(TransferPanel::child(panel, "progress_bar")));
}
// Presses the named button with the pointer; fails when a person could not.
inline bool click(TwTransferPanel* panel, const char* button) { return press(TransferPanel::child(panel, button)); }

}  // namespace tw::testing
