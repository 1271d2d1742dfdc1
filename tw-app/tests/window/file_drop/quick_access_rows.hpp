// Where the sidebar lays out its Quick access rows, for drags onto them.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <optional>
#include <string>

#include "tw-app/window/sidebar/drop_spots.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw::testing {

// The first Quick access row laid out in the sidebar's list, or the one of `address`, with its
// place and its bounds in the list.
struct QuickAccessRow {
  GtkWidget* row;
  std::string address;
  graphene_rect_t bounds;
};
inline std::optional<QuickAccessRow> first_quick_access_row(TwSidebar* sidebar,
                                                            const std::optional<std::string>& address = {}) {
  GtkWidget* list = GTK_WIDGET(Sidebar::list(sidebar));
  for (std::size_t i = 0; i < Sidebar::entries(sidebar).size(); ++i)
    if (auto at = quick_access_location_at(sidebar, i); at && (!address || *at == *address)) {
      GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), int(i));
      graphene_rect_t b;
      if (row != nullptr && gtk_widget_compute_bounds(GTK_WIDGET(row), list, &b) && b.size.height > 4)
        return QuickAccessRow{GTK_WIDGET(row), *at, b};
    }
  return std::nullopt;
}

}  // namespace tw::testing
