/*
 * Links widgets and the entries they draw both ways: up the parents from a picked widget, or down
 * a tree from an address.
 */
#include "tw-app/window/folder_pane/item_at_point.hpp"

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/item.hpp"

#include <vector>

namespace tw {

std::optional<Entry> item_at_point(GtkWidget* widget, double x, double y) {
  if (widget == nullptr) return std::nullopt;
  // Coordinates are relative to `widget`; a point that hits nothing picks null, which yields no
  // entry.
  return item_at_picked(widget, gtk_widget_pick(widget, x, y, GTK_PICK_DEFAULT));
}

std::optional<Entry> item_at_picked(GtkWidget* widget, GtkWidget* picked) {
  // From the deepest widget under the point up to the cell that draws an item.
  for (GtkWidget* at = picked; at != nullptr; at = gtk_widget_get_parent(at)) {
    if (TW_IS_FILE_CELL(at)) {
      Ref<TwFileItem> item = file_cell::bound_item(TW_FILE_CELL(at));
      // An unbound cell ends the walk; its ancestors are not tried.
      if (!item) return std::nullopt;
      return file_item::entry(item.get()).entry;
    }
    // Tested after the cell check, so `widget` may itself be the cell.
    if (at == widget) break;
  }
  return std::nullopt;
}

// Only the cell's address passes through `normalise`, so `uri` must already be in that form.
TwFileCell* cell_showing(GtkWidget* root, const std::string& uri, std::string (*normalise)(const std::string&)) {
  std::vector<GtkWidget*> todo{root};
  while (!todo.empty()) {
    GtkWidget* at = todo.back();
    todo.pop_back();
    if (TW_IS_FILE_CELL(at) && gtk_widget_get_mapped(at)) {
      Ref<TwFileItem> item = file_cell::bound_item(TW_FILE_CELL(at));
      if (item) {
        const std::string& shown = file_item::entry(item.get()).entry.uri;
        if ((normalise != nullptr ? normalise(shown) : shown) == uri) return TW_FILE_CELL(at);
      }
    }
    // Children pushed as A, B, C pop as C first, so among matching siblings the last wins.
    for (GtkWidget* child = gtk_widget_get_first_child(at); child != nullptr; child = gtk_widget_get_next_sibling(child))
      todo.push_back(child);
  }
  return nullptr;
}

}  // namespace tw
