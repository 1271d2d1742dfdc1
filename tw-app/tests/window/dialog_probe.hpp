// Reading what a dialog or page shows, through its widget tree (its buttons: press.hpp).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/support/press.hpp"

namespace tw::testing {

// The first visible program dialog, or null.
inline TwDialog* shown_dialog() {
  GListModel* tops = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
    Ref<GObject> top = adopt(G_OBJECT(g_list_model_get_item(tops, i)));
    if (TW_IS_DIALOG(top.get()) && gtk_widget_get_visible(GTK_WIDGET(top.get()))) return TW_DIALOG(top.get());
  }
  return nullptr;
}

// Every label's text under the widget, one a line, in order.
inline std::string texts_under(GtkWidget* widget) {
  std::string out;
  if (GTK_IS_LABEL(widget)) out += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    out += texts_under(c);
  return out;
}

}  // namespace tw::testing
