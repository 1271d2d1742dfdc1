// What the sidebar's context menu holds for a point of its places list: the background menu,
// "Show" for a hidden place, a drive's place menu, a pinned folder's menu, a section head's
// menu, and the tail (Hide, Hide section, Show more options).
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/place_menus.hpp"
#include "tw-app/window/sidebar/sidebar_entry.hpp"

typedef struct _TwSidebar TwSidebar;
typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

std::optional<ContextMenuModel> sidebar_menu(TwSidebar* sidebar, bool compact, double x, double y);
// The pinned-folder menu in its classic form.
std::vector<MenuItem> place_submenu(const std::string& address, const PlaceMenuFacts& facts, bool user_pin);
// The place record behind a row, when the row stands for one.
std::optional<PlaceMenuTarget> sidebar_place_target(TwSidebar* sidebar, const SidebarEntry& entry);
// Shows the menu for a point in the list's coordinates; none when there is nothing to show.
TwMenuPopover* show_sidebar_menu(TwSidebar* sidebar, double x, double y);
// A middle click on a row: its place in a background tab, in front with Shift.
bool sidebar_middle_click_open(TwSidebar* sidebar, double y, GdkModifierType state);
// The secondary and middle clicks on the places list (once, when the sidebar is built).
void install_sidebar_menu(TwSidebar* sidebar);

}  // namespace tw
