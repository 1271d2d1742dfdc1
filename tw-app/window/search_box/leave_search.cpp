#include "tw-app/window/search_box/leave_search.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {

void leave_search_for_navigation(BrowserWindow& window, bool /*history_move*/) {
  if (TwFolderPane* pane = active_pane(window)) FolderPane::of(pane).select_uris({});
}

}  // namespace tw
