// The home page's Quick access tiles: one tile per pinned place, with its picture (and the
// known folder's emblem), its name, the place it lies in and the pin mark.
// The page itself shows the Quick access section: a flow box of these tiles, one per entry.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/place_menus.hpp"
#include "tw-core/location/titles.hpp"

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

class BrowserWindow;

struct QuickAccessPlace {
  std::string name;
  std::string location;
  bool is_place = false;
  // A folder's known-folder kind 0 to 7, 8 for an ordinary folder; with is_place, the place
  // picture's number.
  std::uint8_t kind = 8;
};

struct HomePinTile {
  std::string location;
  std::string action = "win.go-to";  // with the location as its parameter
  std::string pinned_location;
  bool plain_folder = false;
  PlaceMenuTarget place;             // what the tile's context menu works on
  GtkFlowBoxChild* child = nullptr;  // floating until the page adds it
};

// The art codes of a place's picture and, for known folders, of its emblem (0: none).
[[nodiscard]] std::uint32_t home_tile_art(const QuickAccessPlace& place);
[[nodiscard]] std::uint32_t home_tile_emblem_art(const QuickAccessPlace& place);

[[nodiscard]] HomePinTile build_home_pin_tile(const QuickAccessPlace& place, const Environment& naming, bool compact);
// True when the widget's window carries "compact-density".
[[nodiscard]] bool root_is_compact(GtkWidget* widget);

// Fills the landing box with the home page's Quick access section (the class "home" marks
// it); clear_home_page empties a box that holds it.
void show_home_page(BrowserWindow& window, GtkBox* landing);
// The address of the selected Quick access tile while the box shows the home page.
[[nodiscard]] std::optional<std::string> selected_quick_access_folder(GtkBox* landing);
void clear_home_page(GtkBox* landing);
// An item left the recent files: its rows go from the Recent section of every home page of the
// window's panes, and an emptied section says so. Favorites keep their rows.
void refresh_home_recent(BrowserWindow& window, const std::string& uri);
// The context menu of a home item: a secondary click selects and focuses the child and opens the
// menu at the pointer (Shift picks the other style); Menu and Shift+F10 open it for the selected
// item at its centre, in the window's context menu style or its Shift+F10 style.
void wire_home_item_menus(GtkFlowBox* flow);
// The copy key on the flow box's selected item (the user's own keys for Copy included).
void install_home_copy_key(GtkFlowBox* flow);
// The menu of the item a child shows at a point of its flow box; null without one.
TwMenuPopover* popup_home_item_menu(GtkFlowBox* flow, GtkFlowBoxChild* child, bool modern, double x, double y);

// The tile records of the page the box shows, in order (empty when it shows none).
[[nodiscard]] const std::vector<HomePinTile>& home_page_tiles(GtkBox* landing);

}  // namespace tw
