// The menus the file operation and view commands pop up for the active view ("New", "Sort by",
// "View"): shown in the view's own menu popover, the one its context menu uses.
#pragma once

#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {

class BrowserWindow;

// The menu shown, or null (the entries dropped) when the active view has no menu popover.
TwMenuPopover* popup_menu_for_view(BrowserWindow& window, std::vector<MenuItem> items);

}  // namespace tw
