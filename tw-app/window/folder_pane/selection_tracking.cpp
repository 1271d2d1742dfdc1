#include "tw-app/window/folder_pane/selection_tracking.hpp"

#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {

void store_selection_in_tab(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  std::vector<std::string> uris = uris_of_items(FolderPane::of(pane).model().selected_items());
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  // The listing clears the list once it applied it: until then it belongs to the restore.
  if (!tab->selection.empty()) return;
  tab->selection = std::move(uris);
}

}  // namespace tw
