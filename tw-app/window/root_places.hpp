// The list under the crumb strip's chevron: the places above every folder (Home, Gallery, the
// known folders, the home folder, This PC, the mounted drives, Network, Recycle Bin, the network
// places and the Desktop's folders), built afresh for each click; a picked row goes there.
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

// The root places in their fixed order: Home, Gallery, one known folder per kind (Desktop,
// Documents, Downloads, Music, Pictures, Videos), the home folder itself, This PC with every
// mounted drive, Network, Recycle Bin and the network places.
std::vector<RootPlace> root_places(const std::string& home_address, std::span<const KnownFolder> known,
                                   const std::string& home_path, std::span<const SidebarDrive> drives,
                                   std::span<const RootPlace> network_places);
// A mounted drive as (name, mount address); none when it is not mounted.
std::optional<RootPlace> drive_root_place(const SidebarDrive& drive);
// The Desktop's address when its folders are listed: none when it is the home folder.
std::optional<std::string> desktop_to_list(std::span<const KnownFolder> known, const std::string& home_path);

void show_root_places(BrowserWindow& window, GtkWidget* anchor);
GtkPopover* show_root_places_popover(BrowserWindow& window, GtkWidget* anchor, std::vector<RootPlace> places);

}  // namespace tw
