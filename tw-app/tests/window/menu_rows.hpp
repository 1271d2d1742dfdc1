// Rows of a shown menu, found by what a person reads on them.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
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

// Presses the row of the sidebar entry's menu, opened with the pointer's right button on the
// entry of the address.
inline void press_sidebar_menu_row(TwBrowserWindow* window, TwSidebar* sidebar, const std::string& address,
                                   const char* label) {
  ASSERT_TRUE(present_and_wait(GTK_WIDGET(window)));
  GtkListBox* list = Sidebar::list(sidebar);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  wait_for([] { return false; }, 200);
  std::optional<int> row;
  const auto& entries = Sidebar::entries(sidebar);
  for (std::size_t i = 0; i < entries.size() && !row; ++i)
    if (entries[i].address() && *entries[i].address() == address) row = int(i);
  ASSERT_TRUE(row) << "no row of " << address;
  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(gtk_list_box_get_row_at_index(list, *row)), GTK_WIDGET(list), &b));
  ASSERT_TRUE(xdotool("windowfocus " + window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(pointer_to(GTK_WIDGET(list), b.origin.x + b.size.width * 0.5, b.origin.y + b.size.height / 2));
  wait_for([] { return false; }, 100);
  ASSERT_TRUE(xdotool("click 3"));
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(popover)); }, 3000));
  GtkWidget* pressed = menu_row_labelled(popover, label);
  ASSERT_NE(pressed, nullptr) << "no " << label;
  ASSERT_TRUE(press(pressed));
}

// Opens the menu of the chosen items with Shift+F10, as a person at the keyboard does (the
// items' view has the keyboard), and presses its row that reads the text.
inline bool press_item_menu_row(GtkWidget* items_view, const std::string& text) {
  if (!xdotool("key --clearmodifiers shift+F10")) return false;
  TwMenuPopover* menu = nullptr;
  if (!wait_for([&] { return (menu = context_menu_of(items_view)) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(menu)); },
                3000) ||
      !wait_menu_opened(menu))
    return false;
  GtkWidget* row = menu_row_labelled(menu, text);
  return row != nullptr && press(row);
}

}  // namespace tw::testing
