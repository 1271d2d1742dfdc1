// The crumb strip's chevron pressed with the real pointer, and the rows of the list it opens.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/crumb_strip.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw::testing {

// The labels of the root places list, in order, after a press on the chevron; the list is
// closed again. Empty (with a failure) when it does not open.
inline std::vector<std::string> chevron_root_places(BrowserWindow& browser) {
  std::vector<std::string> shown;
  TwAddressBar* bar = browser.parts().address_bar;
  if (!press(CrumbStrip::root_button(AddressBar::crumbs(bar)))) return shown;
  GtkWidget* popover = nullptr;
  const bool opened = wait_for([&] {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(bar)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_POPOVER(c) && gtk_widget_has_css_class(c, "root-places") && gtk_widget_get_mapped(c)) popover = c;
    return popover != nullptr;
  }, 5000);
  EXPECT_TRUE(opened) << "the chevron opened no list";
  if (!opened) return shown;
  GtkWidget* list = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(gtk_popover_get_child(GTK_POPOVER(popover))));
  if (GTK_IS_VIEWPORT(list)) list = gtk_viewport_get_child(GTK_VIEWPORT(list));
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr; row = gtk_widget_get_next_sibling(row))
    shown.push_back(gtk_label_get_text(GTK_LABEL(gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row)))));
  gtk_popover_popdown(GTK_POPOVER(popover));
  return shown;
}

}  // namespace tw::testing
