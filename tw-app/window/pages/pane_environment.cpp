#include "tw-app/window/pages/pane_environment.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

PaneEnvironment pane_environment_of(std::string_view address) {
  switch (classify_location_text(address)) {
    case PageKind::Home: return PaneEnvironment::Home;
    case PageKind::ThisPc: return PaneEnvironment::ThisPc;
    default: return PaneEnvironment::Folder;
  }
}

void apply_pane_environment(BrowserWindow& window, TwFolderPane* pane, std::string_view address) {
  FolderPane& folder = FolderPane::of(pane);
  if (folder.state() != PaneState::Landing) return;
  switch (pane_environment_of(address)) {
    case PaneEnvironment::Home: folder.show_landing(address); break;
    case PaneEnvironment::ThisPc: show_this_pc_page(window, folder.landing()); break;
    case PaneEnvironment::Folder: break;
  }
}

}  // namespace tw
