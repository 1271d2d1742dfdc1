// Hook: the file operation commands will own the menus they pop up for the active view; this is
// the least form: the entries as a menu of the active pane, at the focused widget when it lies
// inside that pane, else at the pane's top-left corner.
#pragma once

#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {

class BrowserWindow;

inline constexpr const char* kViewMenuName = "view-menu";

// The menu shown, or null when the window has no pane to show it on.
TwMenuPopover* popup_menu_for_view(BrowserWindow& window, std::vector<MenuItem> items);

}  // namespace tw
