/*
 * Hands the address to the cell owners of each pane and then to the details pane, passing over a
 * pane with no cell owners and a window with no details pane.
 */
#include "tw-app/window/pane_content/item_art.hpp"

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw {

void refresh_item_art(BrowserWindow& window, std::string_view address) {
  for (TwFolderPane* pane : window.panes())
    if (const auto owners = FolderPaneWidget::cell_owners(pane)) owners->rebind_address(address);
  if (TwDetailsPane* details = window.parts().details_pane) DetailsPane::refresh_address(details, address);
}

}  // namespace tw
