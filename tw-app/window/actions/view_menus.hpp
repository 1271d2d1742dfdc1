// The View menu and its shorter pane form, built afresh from the settings on every request: the
// entries are window actions with targets, so the menu keeps no state of its own.
#pragma once

#include <vector>

#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

class BrowserWindow;

// Split view, folder tree and terminal, text size, more sort and column items: one byte each.
using ViewMenuFlags = ViewMenuOptions;

// The flags from a fresh settings snapshot.
ViewMenuFlags view_menu_flags(const BrowserWindow& window);

std::vector<MenuItem> build_view_menu(ViewMenuFlags flags);
// Only the pane entries: "Details pane", "Preview pane" and "Show".
std::vector<MenuItem> build_pane_menu();
// "Expand all groups" and "Collapse all groups"; the item context menus use them too.
std::vector<MenuItem> group_fold_menu_items();
// The View menu, then the group folding entries while the active pane shows groups.
std::vector<MenuItem> item_menu_view_section(BrowserWindow& window);

}  // namespace tw
