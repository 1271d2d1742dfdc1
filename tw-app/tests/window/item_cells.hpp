// The item cells a window test points at.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw::testing {

// The name label of the item at `position` in the pane's shown view once it is on screen, else null.
inline GtkWidget* mapped_name_label(TwFolderPane* pane, guint position) {
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  GtkWidget* cell = owners ? owners->cell_of_item(position, FolderPane::of(pane).items_view()) : nullptr;
  GtkWidget* name = cell != nullptr ? GTK_WIDGET(file_cell::name_label(TW_FILE_CELL(cell))) : nullptr;
  return name != nullptr && gtk_widget_get_mapped(name) ? name : nullptr;
}

}  // namespace tw::testing
