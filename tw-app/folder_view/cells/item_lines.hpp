// The lines beside the icon of tiles (name, type, size) and content rows (name and type, then
// the size and dates in columns of their own).
#pragma once

#include <gtk/gtk.h>

#include "tw-app/folder_view/item.hpp"

namespace tw {

struct ItemLines {
  GtkWidget* lines_box = nullptr;
  GtkWidget* type_value = nullptr;
  GtkWidget* size_value = nullptr;
  GtkWidget* facts_box = nullptr;
  GtkWidget* times_box = nullptr;
  GtkWidget* modified_value = nullptr;
  bool content = false;
};

// Moves the name label into the new lines box and appends the boxes to the cell.
[[nodiscard]] ItemLines build_item_lines(GtkBox* cell, GtkWidget* name_label, bool content);
void fill_item_lines(const ItemLines& lines, TwFileItem* item);

}  // namespace tw
