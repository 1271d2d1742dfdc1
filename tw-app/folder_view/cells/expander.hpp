// The folder expander of a details row: a chevron button before the icon that expands the
// row's folder in place while the folder model shows a tree.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "tw-app/folder_view/cells/file_cell.hpp"

namespace tw {

class TreeState;

namespace file_cell {

// Builds the expander of a Name-column cell (after the check box when the cell holds it), on
// its first bind while the tree is on.
void setup_expander(TwFileCell* cell, GtkListItem* list_item, std::shared_ptr<TreeState> tree);
// Shows the expander while the tree is on, indented by the row's depth; `row` may be null.
void bind_expander(TwFileCell* cell, GtkTreeListRow* row, const TreeState& tree);
void show_expander_state(TwFileCell* cell, bool expanded);
// The tree row at the list item's position (none while the tree is off).
void bind_tree_row(TwFileCell* cell, GtkListItem* list_item, const std::shared_ptr<TreeState>& tree);
void unbind_tree_row(TwFileCell* cell, const TreeState& tree);

}  // namespace file_cell

// Connects the expander handlers to a Name-column factory, after the file cell's own.
void connect_expander_handlers(GtkSignalListItemFactory* factory, std::shared_ptr<TreeState> tree);

}  // namespace tw
