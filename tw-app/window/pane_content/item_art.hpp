// Redrawing what shows one address after its custom icon or folder picture changed: the cells
// of every pane of the window, and the details pane when it describes that address.
#pragma once

#include <string_view>

namespace tw {

class BrowserWindow;

void refresh_item_art(BrowserWindow& window, std::string_view address);

}  // namespace tw
