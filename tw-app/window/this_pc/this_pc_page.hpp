// The This PC page in a pane's landing box: "Devices and drives" (the file system root first,
// then the desktop's volumes) and "Network locations" (saved locations, then mapped network
// drives), a tile each with its capacity once its file system answers. Each tile keeps its
// record, which the details pane, the menus and the copy command read.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/place_menus.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-app/window/this_pc/pc_tiles.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/grouping/grouping.hpp"
#include "tw-core/window_pages/pc_facts.hpp"

typedef struct _TwMenuPopover TwMenuPopover;
typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;
struct Environment;
struct SidebarPlaces;

// One thing the page shows, with what its tile does.
struct PcItem : PcItemFacts {
  DriveTile tile;
  std::string key;     // the tile's widget name: the address, or the volume key of an unmounted volume
  std::string action;  // "go-to" or "mount-volume", with the key
  std::uint32_t art = 0;  // the tile's picture, an art code
  std::string tooltip;
  std::optional<std::string> note;  // "Click to connect", "Connect on open"
  std::optional<PlaceMenuTarget> menu;
  bool drag_source = false;  // a mounted drive or a mapped network drive
  bool device = false;       // a phone or camera
  PcCell cell;               // the tile's free-space widgets, once it is built
};

// The column for the pane's sort: by a column (name, size; any other gives Type) or by one of
// the page's own keys.
[[nodiscard]] PcColumn pc_column_for(bool by_role, Column column, Role role);
// Sorts the sections of the pane's This PC page again by the pane's sort (nothing on another
// page, nor when the page already shows that sort).
void resort_this_pc_page(TwFolderPane* pane);
// What the pane's view tells the page: view mode, icon size, sort, density and grouping.
[[nodiscard]] PcViewOptions pc_view_options(BrowserWindow& window, TwFolderPane* pane);
// How often the page in the box was built or sorted again.
[[nodiscard]] unsigned this_pc_page_draws(GtkBox* landing);

// The page's grouping for the pane's group-by choice (none when the pane has no grouping).
[[nodiscard]] PcGrouping pc_grouping_for(std::optional<GroupBy> group_by);
// The items in page order: the local disk, the drives, the saved network locations, then the
// mapped network drives that are not among them; all from the sidebar's records. A mounted
// drive's type and file system come from the mount table (`mounts`, else the process's).
[[nodiscard]] std::vector<PcItem> this_pc_items(const Environment& env, const SidebarPlaces& places,
                                                const std::vector<MountRecord>* mounts = nullptr);

// The tile of a network place: its sidebar name, its place art (disconnected while neither
// connected nor, for a mapped drive, mounted), "Network Drive" with the file system of its mount
// when that mount is a network drive.
[[nodiscard]] PcItem drive_tile(const Environment& env, const NetworkPlaceRecord& place, const PlaceMount& mount,
                                bool show_drive_letters, const std::vector<MountRecord>* mounts);
// The network places' tiles in page order: the saved locations, then the mapped drives that are
// not among them.
[[nodiscard]] std::vector<PcItem> network_drive_tiles(const Environment& env, const SidebarPlaces& places,
                                                      const std::vector<MountRecord>* mounts);

// Fills the landing box with the page for the window's drives (whatever it held goes).
void show_this_pc_page(BrowserWindow& window, GtkBox* landing);
// Empties the landing box of the page, if it shows it.
void clear_this_pc_page(GtkBox* landing);
// A tile of the page with this record (for the page and its tests).
GtkFlowBoxChild* new_drive_tile(const DriveTile& tile);
GtkFlowBoxChild* new_pc_tile(const PcItem& item, const PcLayout& layout = {});
// The record a tile keeps, if the child is a drive tile.
[[nodiscard]] const DriveTile* drive_tile_of(GtkFlowBoxChild* child);

struct ThisPcTiles {
  std::vector<DriveTile> selected;  // in page order
  std::uint32_t tile_count = 0;     // every tile of every area, stopping at the maximum
};
// None unless the widget is the This PC page.
[[nodiscard]] std::optional<ThisPcTiles> this_pc_selected_tiles(GtkWidget* landing);
// Folds or unfolds every section header ("group-header") of the page; false when the widget
// is not the This PC page.
bool set_landing_sections_collapsed(GtkWidget* landing, bool collapsed);
// The context menu of the tile under a point of its tile area: the drive's place menu, as the
// sidebar offers it; null when no drive tile is there.
TwMenuPopover* popup_drive_tile_menu(BrowserWindow& window, GtkFlowBox* area, double x, double y, bool shift = false);
// The addresses of the selected drive tiles while the active pane shows This PC.
[[nodiscard]] std::vector<std::string> this_pc_tile_addresses(BrowserWindow& window);

}  // namespace tw
