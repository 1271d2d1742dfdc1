// What the sidebar's context menu holds for a point of its places list: the background menu,
// "Show" for a hidden place, a drive's place menu, a pinned folder's menu, a section head's
// menu, and the tail (Hide, Hide section, Show more options).
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/window/place_menus.hpp"
#include "tw-app/window/sidebar/sidebar_entry.hpp"

typedef struct _TwSidebar TwSidebar;
typedef struct _TwMenuPopover TwMenuPopover;
typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

// The New menu's entries made to create in the place: each (submenus too) runs "new-in" with
// the place, its own detailed action and its text target, apart by U+001F.
std::vector<MenuItem> new_in_place_items(std::vector<MenuItem> items, std::string_view place);

std::optional<ContextMenuModel> sidebar_menu(TwSidebar* sidebar, bool compact, double x, double y);
// The facts of a place's menu for the window holding the sidebar (the popup's own rules).
PlaceMenuFacts sidebar_place_menu_flags(TwSidebar* sidebar, const PlaceMenuTarget& place);
// The address is one of the user's own Quick access pins (not a known folder shown there).
class BrowserWindow;
bool is_user_pin(BrowserWindow& window, std::string_view address);
// The pinned-folder menu in its classic form.
std::vector<MenuItem> place_submenu(const std::string& address, const PlaceMenuFacts& facts, bool user_pin);
// The place record behind a row, when the row stands for one.
std::optional<PlaceMenuTarget> sidebar_place_target(TwSidebar* sidebar, const SidebarEntry& entry);
// The drive whose mount root is the address, with the monitor's flags.
std::optional<PlaceMenuTarget> drive_target(const std::string& address);
struct SidebarDrive;
// The menu record of a drive of the monitor.
place_target::Drive drive_place(const SidebarDrive& drive);
// Shows the menu for a point in the list's coordinates; none when there is nothing to show.
// A secondary click uses the sidebar's style (Shift forces the classic one).
TwMenuPopover* show_sidebar_menu(TwSidebar* sidebar, double x, double y);
// The same in the style given; a classic menu opened from the keyboard shows access keys.
TwMenuPopover* show_sidebar_menu_in_style(TwSidebar* sidebar, bool modern, bool from_keyboard, double x, double y);
// The window's context-menu style is the compact one (always outside a browser window).
bool sidebar_menu_modern(TwSidebar* sidebar);
// Menu key and Shift+F10: the focused row's menu, 24 px into the row at its middle; closing
// the menu gives the focus back to the row.
TwMenuPopover* sidebar_menu_for_focused(TwSidebar* sidebar, bool modern);
// The menu of the first row with the name, 60 px into the row.
TwMenuPopover* sidebar_menu_for_name(TwSidebar* sidebar, const std::string& name);
// "Show more options": the last menu again at its point, in the classic style.
TwMenuPopover* sidebar_more_options(TwSidebar* sidebar);
// Every place row of the sidebar as a "go-to" entry, sections apart by separators.
std::vector<MenuItem> sidebar_places_menu_items(TwSidebar* sidebar);
// Fills the popover with those entries now; nothing when the window or popover went.
void fill_sidebar_places_menu(TwBrowserWindow* window, TwMenuPopover* popover);
// Gives the Places button a program menu that is filled from the sidebar each time it opens
// (the window and the popover are held weakly).
void install_places_menu(TwBrowserWindow* window, GtkMenuButton* button);
// The list's menu keys; whether the key was taken.
bool sidebar_menu_key(TwSidebar* sidebar, guint keyval, GdkModifierType state);
// A Properties key over the list: the focused place's Properties; taken whenever a row has the
// focus.
bool sidebar_properties_key(TwSidebar* sidebar);
// What a Ctrl-click at the point opens: the row's address with "open-tab" (Shift held) or
// "open-tab-background"; none off an address row, on an expander button or without Ctrl.
std::optional<std::pair<std::string, std::string>> sidebar_ctrl_click_target(TwSidebar* sidebar, double x, double y,
                                                                           GdkModifierType state);
// A middle click on a row, anywhere on it: its place in a background tab, in front with Shift.
bool sidebar_middle_click_open(TwSidebar* sidebar, double y, GdkModifierType state);
// The secondary and middle clicks on the places list (once, when the sidebar is built); the
// secondary button's menu opens on its release.
void install_sidebar_menu(TwSidebar* sidebar);

}  // namespace tw
