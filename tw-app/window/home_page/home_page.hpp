// The home page: the foldable Quick access section with one tile per pinned place (its picture
// and the known folder's emblem, its name, the place it lies in and the pin mark), and the
// foldable files section with its Recent and Favorites tabs. What outlives a rebuild (folds, the
// shown tab, one-time handlers) is kept as classes of the landing box.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/home_page/home_sections.hpp"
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
// it); clear_home_page empties a box that holds it. Every call draws the page anew, so Recent
// and the Favorites' dates are read again.
void show_home_page(BrowserWindow& window, GtkBox* landing);
// How many times any box drew the page, for the tests and the benchmark.
[[nodiscard]] std::uint64_t home_page_draws();
// The address of the selected Quick access tile while the box shows the home page.
[[nodiscard]] std::optional<std::string> selected_quick_access_folder(GtkBox* landing);
void clear_home_page(GtkBox* landing);
// An item left the recent files: its rows go from the Recent section of every home page of the
// window's panes, and an emptied section says so. Favorites keep their rows.
void refresh_home_recent(BrowserWindow& window, const std::string& uri);
// The context menu of a home item: a secondary click selects and focuses the child and opens the
// menu at the pointer, in the window's context menu style (Shift asks for the classic one).
void wire_home_item_menus(GtkFlowBox* flow);
// The page's keys, wherever the focus is on it, acting on its selected tile or row: Menu and
// Shift+F10 open its menu at its centre, in the window's context menu style or its Shift+F10
// style; the item keys (the user's own keys for each command included) copy, cut, rename, trash
// or delete it, show its Properties or copy its path.
void install_home_item_keys(GtkBox* landing);
// The menu of the item a child shows at a point of its flow box; null without one.
TwMenuPopover* popup_home_item_menu(GtkFlowBox* flow, GtkFlowBoxChild* child, bool modern, double x, double y);

// The tile records of the page the box shows, in order (empty when it shows none).
[[nodiscard]] const std::vector<HomePinTile>& home_page_tiles(GtkBox* landing);

// One tile or file row of a home flow box; activating it runs `action` with `key`.
struct HomeItem {
  std::string key;
  std::string action;
  PlaceMenuTarget place;
  GtkFlowBoxChild* child = nullptr;
};
// A flow box of tiles or of file rows holding the items, with selection (one item on the whole
// page), activation, menus, item keys and the moves out of its edge rows.
[[nodiscard]] GtkFlowBox* home_item_flow_box(GtkBox* landing, std::vector<HomeItem> items, bool rows);

// Tiles drag their folder; the drag icon is the tile itself, held at (24, 24).
void home_tile_drag_icon(GtkDragSource* source, GtkWidget* tile);

// Where the focus was on the page before a rebuild.
struct HomeFocus {
  enum class Kind : std::uint8_t { None, QuickHeader, FilesHeader, RecentTab, FavoritesTab, Item };
  Kind kind = Kind::None;
  std::string name;  // Item: the child's widget name
};
[[nodiscard]] HomeFocus capture_home_focus(GtkBox* landing);
void restore_home_focus(GtkBox* landing, const HomeFocus& focus);

// The item selected on the page, kept across a redraw by its section and widget name (its address).
struct HomeSelection {
  std::string section;  // "home-quick-body", "home-recent" or "home-favorites"
  std::string name;
};
[[nodiscard]] std::optional<HomeSelection> capture_home_selection(GtkBox* landing);
// Selects the item again when it is still there and nothing else was chosen meanwhile; with
// `recent_pending`, a Recent row not listed yet is selected once the Recent list arrives.
void restore_home_selection(GtkBox* landing, const std::optional<HomeSelection>& selection, bool recent_pending);
// The Recent row to select once the Recent list arrives, taken from the page.
[[nodiscard]] std::optional<HomeSelection> take_pending_home_selection(GtkBox* landing);

// Folds or unfolds a section; `save` keeps the choice in "homeFolded" for new panes.
void set_home_section_folded(GtkBox* landing, HomeSection section, bool folded, bool save);
// Moves the focus to what the text names on a shown home page: the Recent or Favorites tab (its
// list shown), the Quick access header, or the first tile or row labelled so (selected too);
// false when nothing took it or the box shows no home page.
bool focus_named(GtkBox* landing, std::string_view text);
// Shows the Favorites list, or the Recent one.
void show_home_files_tab(GtkBox* landing, bool favorites);
// The status bar's count while the page shows its Favorites: the favourites listed; none
// otherwise (the bar then says "Ready").
[[nodiscard]] std::optional<std::uint32_t> home_favorites_count(GtkBox* landing);
// Tells the window that what the page shows or selects changed.
void notify_home_window(GtkBox* landing);
// The first descendant with the class, depth first; null without one.
[[nodiscard]] GtkWidget* home_first_with_class(GtkWidget* root, const char* css_class);
// Calls `rule` with the width of the scrolled window around the widget while it is mapped, at
// idle after each change.
void track_scroller_width(GtkWidget* widget, std::function<void(int)> rule);

}  // namespace tw
