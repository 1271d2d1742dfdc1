// The window's side of a pane's loading road: failures step the tab back, a listed folder
// gets the selection, focus and scroll position its tab kept for it.
#pragma once

#include <memory>

#include "tw-app/window/loading/load_host.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

[[nodiscard]] std::unique_ptr<LoadHost> make_pane_host(BrowserWindow& window, TwFolderPane* pane);

}  // namespace tw
