// The sidebar's sections built from the window's places: Home and Gallery, Quick access, This PC
// with its drives, Network, and Recent files with the Recycle Bin.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-app/window/sidebar/sidebar_entry.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/search/saved.hpp"

namespace tw {

struct SidebarQuickPlace {
  std::string label;
  std::string address;
  int known_kind = -1;  // Desktop 0 .. Public 7; -1 for a folder the user pinned
  bool pinned = false;
  bool network = false;  // on a network file system, a CIFS or NFS mount too
};

// A drive of the volume monitor as the sidebar, its menus and the root places see it.
struct SidebarDrive {
  std::string name;
  std::string address;    // the mount root; empty when not mounted
  std::string volume_id;  // for a drive that is not mounted
  bool can_eject = false;
  bool can_unmount = false;
  bool can_stop = false;  // the drive can be stopped (safely removed)
  bool removable = false;
  bool optical = false;   // its device is a disc drive (/dev/sr...)
  bool has_device = false;
  std::uint8_t kind = 0;  // 0 other, 1 phone or camera, 2 cloud
  friend bool operator==(const SidebarDrive&, const SidebarDrive&) = default;
};

struct SidebarPlaces {
  std::vector<SidebarQuickPlace> quick;
  std::vector<SidebarDrive> drives;
  bool home_quick_access = false;
  bool more_items = true;
  // The merged network places with the mount that holds each, in the same order.
  std::vector<NetworkPlaceRecord> network;
  std::vector<PlaceMount> network_mounts;
  // The Network tree's servers; the first `network_computers` were found by discovery.
  std::vector<NetworkPaneServer> network_servers;
  std::size_t network_computers = 0;
  bool show_drive_letters = false;
  // Shown after the pins without the fuller pane, else after Network in a section of their own.
  std::vector<SavedSearch> saved_searches;
};

// One Quick access row: network art for SMB, server and cloud places (the art of the window's
// network place at that address, when it has one), else the known folder's.
SidebarEntry pin_row(const Environment& env, const SidebarQuickPlace& place,
                     std::span<const NetworkPlaceRecord> network = {});
std::vector<SidebarEntry> root_section_rows(const Environment& env, const SidebarPlaces& places);
std::vector<SidebarEntry> recent_section_rows(std::uint32_t trash_count);
// One row per saved search in the section given, each opening its search in its folder.
std::vector<SidebarEntry> saved_search_rows(const Environment& env, const std::vector<SavedSearch>& searches,
                                            SidebarSection section = SidebarSection::SavedSearches);
// The Tags heading and one row per colour tag, Red to Gray.
std::vector<SidebarEntry> tags_section_rows();
// Puts the Tags section before the first This PC row (colourTags on).
void insert_tags_section(std::vector<SidebarEntry>& rows);
// The picture of a recycle bin that holds items.
std::uint32_t recycle_bin_full_art();
// "Recycle Bin · {state}".
std::string recycle_bin_description(std::uint32_t trash_count);

// The volume monitor's drives: every mount that is not shadowed, network mounts too, then the
// volumes that wait to be mounted (those that can be).
std::vector<SidebarDrive> monitor_drives();
// The same of one monitor.
std::vector<SidebarDrive> monitor_drives(GVolumeMonitor* monitor);
// The drive whose mount root is the address, if any.
std::optional<SidebarDrive> drive_at(std::string_view address);
// The drives This PC lists: network mounts (SMB and servers) and drives at a network place's
// address are the Network section's.
std::vector<SidebarDrive> this_pc_drives(std::vector<SidebarDrive> drives, const std::vector<NetworkPlaceRecord>& places);
// The row of one drive in This PC.
// A mounted root's kind of drive by its scheme: 1 a device (phone, camera), 2 a cloud drive, 0 any other.
std::uint8_t drive_kind_of(std::string_view address);
SidebarEntry drive_row(const Environment& env, const SidebarDrive& drive);
// The window's places (known folders, pins, mounted and unmounted drives) as they are now.
SidebarPlaces window_sidebar_places(BrowserWindow& window);
// Runs the window's view-preferences pass whenever the volume monitor reports a change, once per
// burst of changes, for as long as the window lives.
void watch_drives(BrowserWindow& window);

}  // namespace tw
