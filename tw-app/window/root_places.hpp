// The list under the crumb strip's chevron: the places above every folder (Home, Gallery, the
// known folders, the home folder, This PC, removable drives, Network, Recycle Bin and the
// Desktop's folders), built afresh for each click; a picked row goes there.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tw {

class BrowserWindow;
struct KnownFolder;
struct SidebarDrive;

struct RootPlace {
  std::string label;
  std::string address;
  friend bool operator==(const RootPlace&, const RootPlace&) = default;
};

// The rows in their fixed order. Known folders come one per kind, Desktop, Documents,
// Downloads, Music, Pictures, Videos; `home_path` gives the home folder's own row.
std::vector<RootPlace> root_place_list(const std::string& start_address, std::span<const KnownFolder> known,
                                       const std::string& home_path, std::span<const RootPlace> drives,
                                       std::span<const RootPlace> desktop_folders);
// A mounted drive as (name, mount address); none when it is not mounted.
std::optional<RootPlace> drive_root_place(const SidebarDrive& drive);
// Mounted drives that can be ejected or stopped, or optical discs; no phones or clouds.
std::vector<RootPlace> removable_drive_places(std::span<const SidebarDrive> drives);
// The Desktop's address when its folders are listed: none when it is the home folder.
std::optional<std::string> desktop_to_list(std::span<const KnownFolder> known, const std::string& home_path);

void show_root_places(BrowserWindow& window, GtkWidget* anchor);
GtkPopover* show_root_places_popover(BrowserWindow& window, GtkWidget* anchor, std::vector<RootPlace> places);

}  // namespace tw
