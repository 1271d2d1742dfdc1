// The window's side of a pane's loading road: failures step the tab back, a listed folder
// gets the selection, focus and scroll position its tab kept for it.
#pragma once

#include <memory>
#include <string_view>

#include "tw-app/window/loading/load_host.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

[[nodiscard]] std::unique_ptr<LoadHost> make_pane_host(BrowserWindow& window, TwFolderPane* pane);

// A change in a folder of a pane not in view is read when the tab is shown again, for a share
// (listing one costs a round trip per item); other panes list it at once.
[[nodiscard]] bool waits_to_reload_until_shown(bool shown, std::string_view address);

}  // namespace tw
