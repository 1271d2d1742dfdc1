// The list under the crumb strip's chevron: the places above every folder (Home, Gallery, the
// known folders, the home folder, This PC, the removable drives, Network, Recycle Bin and the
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

// The root places in their fixed order: Home, Gallery, one known folder per kind (Desktop,
// Documents, Downloads, Music, Pictures, Videos), the home folder itself, This PC with each
// removable drive given, Network and Recycle Bin.
std::vector<RootPlace> root_places(const std::string& home_address, std::span<const KnownFolder> known,
                                   const std::string& home_path, std::span<const RootPlace> removable_drives);
// The mounted drives one can take out (ejected, stopped or a disc), neither a phone or camera
// nor a cloud drive, as (name, mount address), in order.
std::vector<RootPlace> removable_drive_places(std::span<const SidebarDrive> drives);
// The Desktop's address when its folders are listed: none when it is the home folder.
std::optional<std::string> desktop_to_list(std::span<const KnownFolder> known, const std::string& home_path);

void show_root_places(BrowserWindow& window, GtkWidget* anchor);
GtkPopover* show_root_places_popover(BrowserWindow& window, GtkWidget* anchor, std::vector<RootPlace> places);

}  // namespace tw
