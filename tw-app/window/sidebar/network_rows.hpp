// The Network section's rows and the mapped network drives of This PC, from one merged list of
// the window's network places.
#pragma once

#include <string>
#include <vector>

#include "tw-app/window/sidebar/sidebar_entry.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/network/network_tree.hpp"
#include "tw-core/places/network_places.hpp"

namespace tw {

class BrowserWindow;

// What the mount behind a place can do: none when no present mount holds it.
struct PlaceMount {
  bool mounted = false;
  bool can_eject = false;
  bool can_unmount = false;
};

// "Connected", "Saved · connect on open" or "Opened this session".
std::string network_status_text(const NetworkPlaceRecord& place);
// A row of This PC (mapped) or of Network: location, then the status, and Eject or Disconnect
// while a mount holds it.
SidebarEntry network_place_row(const Environment& env, const NetworkPlaceRecord& place, const PlaceMount& mount,
                               bool mapped, bool show_drive_letters);
// The Network tree under the Network heading: a row per server, the first `discovered` being
// computers that discovery found, each expanded by `toggle-computer`; under an expanded server
// its shares and places, a place with its status and the button its mount allows (`mounts` in
// the order of `places`).
std::vector<SidebarEntry> network_tree_rows(const Environment& env, const std::vector<NetworkPaneServer>& servers,
                                            std::size_t discovered, const std::vector<NetworkPlaceRecord>& places,
                                            const std::vector<PlaceMount>& mounts, bool show_drive_letters);
// The window's network places gathered afresh and shown again, and the shares of every
// expanded server of the Network tree listed again.
std::vector<NetworkPlaceRecord> refresh_network_pane(BrowserWindow& window);
// Looks again whether a listed place is connected: a share the kernel mounts (a local path) is
// read again from the mount table, and a change comes back as "places-changed"; the volume
// monitor keeps the others up to date on its own. True when it read the mount table, which then
// answers for every such place.
bool probe_network_place(BrowserWindow& window, const NetworkPlaceRecord& place);
// The present mount that holds each place (the same address, else the same SMB share), in order.
std::vector<PlaceMount> window_place_mounts(const std::vector<NetworkPlaceRecord>& places);
// This PC shows saved places, mapped drives and places titled like a mapped drive ("(Z:)").
bool shown_in_this_pc(const NetworkPlaceRecord& place);

}  // namespace tw
