// Popping up a place's context menu (a sidebar place, a tile of the home or This PC page): the
// facts its builder needs, the entries a browser window adds, and the program's popover at a
// point of the widget, or of the folder pane around it.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/home_page/home_menu.hpp"
#include "tw-app/window/place_menus.hpp"

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

// The facts for the place's menu; those that need a browser window are off (cache state 2)
// outside one.
[[nodiscard]] PlaceMenuFacts place_menu_flags(const PlaceMenuTarget& place, GtkWidget* widget);
// Pops the menu up at (x, y) of the widget; null when there is nothing to offer. The focus
// goes back to `focus_return` (held weakly) when the menu closes.
TwMenuPopover* popup_place_menu(const PlaceMenuTarget& place, GtkWidget* widget, bool modern,
                                GtkWidget* focus_return, double x, double y);
// The same for a point of a widget inside a folder pane: the menu is attached to the pane, at
// the point converted into the pane's coordinates (unchanged when that fails).
TwMenuPopover* popup_place_menu_at(const PlaceMenuTarget& place, GtkWidget* widget, bool modern, double x, double y);
TwMenuPopover* point_in_folder_pane(const PlaceMenuTarget& place, GtkWidget* widget, bool modern, double x, double y);


class BrowserWindow;

// A root of the location view: a known folder or a local mount, by name and address.
struct NamedRoot {
  std::string name;
  std::string address;
  friend bool operator==(const NamedRoot&, const NamedRoot&) = default;
};
// The known folders, then the local mounts other than "/".
[[nodiscard]] std::vector<NamedRoot> named_roots(BrowserWindow& window);
// True when the file is the address's location or lies inside it (an empty address makes an
// empty-URI file).
[[nodiscard]] bool file_within(GFile* file, std::string_view address);
// The first root that holds the file.
[[nodiscard]] std::optional<NamedRoot> first_containing_folder(const std::vector<NamedRoot>& roots, GFile* file);
// The root with the longest address that holds the file; a later one of equal length wins.
[[nodiscard]] std::optional<NamedRoot> longest_containing_folder(const std::vector<NamedRoot>& roots, GFile* file);

// The address matches a known network place or an unmountable drive root of the window (one
// trailing "/" ignored on each side; an empty address matches an empty one or "/").
[[nodiscard]] bool is_known_network_place(BrowserWindow& window, std::string_view address);
[[nodiscard]] bool is_unmountable_drive_root(BrowserWindow& window, std::string_view address);

// What the window adds to the menu of a home-page file: sharing, the applications, Send to and
// "Create shortcut", from the item menu facts of a regular file of that name.
[[nodiscard]] HomeItemPieces place_share_and_shortcut_entries(BrowserWindow& window, const std::string& address);
// The window's own further entries of a place menu: none so far, every entry comes from the
// place's own menu.
void extend_place_menu(BrowserWindow& window, const PlaceMenuTarget& place, std::vector<MenuItem>& items);

// The window's one pending place-menu request behind "Show more options": the place, the
// anchor and the widget the menu was opened for (both weak), and the point in the anchor.
// A later request replaces it.
void remember_place_menu(BrowserWindow& window, const PlaceMenuTarget& place, GtkWidget* anchor,
                         GtkWidget* focus_return, double x, double y);
// Takes the request out and opens the same menu in the classic style; nothing when there is
// none or its anchor is gone.
TwMenuPopover* show_place_menu(BrowserWindow& window);

}  // namespace tw
