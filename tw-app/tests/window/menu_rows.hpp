// Rows of a shown menu, found by what a person reads on them.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw::testing {

// The menu row whose label reads the text, if the popover shows one.
inline GtkWidget* menu_row_labelled(TwMenuPopover* popover, const std::string& text) {
  const MenuPopover& menu = MenuPopover::of(popover);
  for (int i = 0; i < menu.row_count(); ++i) {
    GtkWidget* row = GTK_WIDGET(menu.row_at(i));
    for (GtkWidget* w = gtk_widget_get_first_child(row); w != nullptr;) {
      if (GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w))) return row;
      if (GtkWidget* c = gtk_widget_get_first_child(w)) {
        w = c;
        continue;
      }
      while (w != row && gtk_widget_get_next_sibling(w) == nullptr) w = gtk_widget_get_parent(w);
      w = w == row ? nullptr : gtk_widget_get_next_sibling(w);
    }
  }
  return nullptr;
}

// Waits until the menu has slid in and a person has read it: a press in its first moments,
// while its rows are still being laid out, lands on no row.
inline bool wait_menu_opened(TwMenuPopover* popover) {
  GtkWidget* contents = gtk_widget_get_first_child(GTK_WIDGET(popover));
  if (!wait_for([&] {
        return gtk_widget_get_mapped(GTK_WIDGET(popover)) && contents != nullptr && gtk_widget_get_opacity(contents) == 1.0;
      }, 3000))
    return false;
  wait_for([] { return false; }, 400);
  return gtk_widget_get_mapped(GTK_WIDGET(popover));
}

}  // namespace tw::testing
