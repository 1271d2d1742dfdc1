/*
 * Turns the window's network places and servers into sidebar rows. The present mounts are walked
 * once and matched to the places by index, which tells a place's row whether to offer Eject or
 * Disconnect. The tree builder emits each server followed directly by its children, a flat list in
 * which depth is carried by the row's kind, and it reuses the place row for a child that stands
 * for a known place. The last functions refresh the mounts or the whole pane on request.
 */
#include "tw-app/window/sidebar/network_rows.hpp"

#include <gio/gio.h>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/network_facts.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/network/network_places.hpp"

namespace tw {

namespace {

std::string without_slash(std::string_view address) {
  if (address.ends_with('/')) address.remove_suffix(1);
  return std::string(address);
}

struct PresentMount {
  std::string root;
  std::string name;
  bool can_eject = false;
  bool can_unmount = false;
};

// What a mount can do is read inside the walk, while the GMount is at hand, so the result keeps no
// pointer to it.
std::vector<PresentMount> present_mounts() {
  std::vector<PresentMount> out;
  each_monitor_mount([&](GMount* mount, std::string root, std::string name) {
    out.push_back({std::move(root), std::move(name), bool(g_mount_can_eject(mount)), bool(g_mount_can_unmount(mount))});
  });
  return out;
}

}  // namespace

std::string network_status_text(const NetworkPlaceRecord& place) {
  // Connected is tested first, so a place that is both connected and saved reads "Connected".
  if (place.connected) return translate("Connected");
  if (place.saved) return translate("Saved · connect on open");
  return translate("Opened this session");
}

bool shown_in_this_pc(const NetworkPlaceRecord& place) {
  if (place.saved || place.kind == NetworkPlaceKind::MappedDrive) return true;
  const std::string& t = place.title;
  // For "Data (Z:)", nine characters long, t[5] is '(' and t[6] is 'Z', so it passes. The length
  // test comes first because the two indexes would wrap below zero on a shorter title.
  return t.size() >= 4 && t.ends_with(":)") && t[t.size() - 4] == '(' && g_ascii_isalpha(t[t.size() - 3]);
}

SidebarEntry network_place_row(const Environment& env, const NetworkPlaceRecord& place, const PlaceMount& mount,
                               bool mapped, bool show_drive_letters) {
  SidebarEntry row;
  row.name = show_drive_letters ? place.title : strip_drive_letter_suffix(place.title);
  row.description = location_title(env, place.address) + " · " + network_status_text(place);
  row.target = sidebar_target::Address{place.address};
  row.section = mapped ? SidebarSection::ThisPc : SidebarSection::Network;
  row.kind = 2;
  row.glyph = place.kind == NetworkPlaceKind::MappedDrive ? "Drive" : "Network";
  row.place = SidebarPlaceKind::NetworkPlace;
  // A mapped drive gets its button from the mount alone; any other place must also count as
  // connected. Where the mount allows both, Eject wins over Disconnect.
  if (mount.mounted && (place.connected || place.kind == NetworkPlaceKind::MappedDrive)) {
    if (mount.can_eject) {
      row.button_target = place.address;
      row.button_tooltip = translate("Eject");
      row.button_ejects = true;
    } else if (mount.can_unmount) {
      row.button_target = place.address;
      row.button_tooltip = translate("Disconnect");
    }
  }
  return row;
}

namespace {

PlaceMount mount_holding(const std::vector<PresentMount>& mounts, const std::string& address) {
  auto facts = [](const PresentMount& m) { return PlaceMount{true, m.can_eject, m.can_unmount}; };
  // All roots are compared for an exact match before any share is, so an exact match late in the
  // list beats a mere share match earlier on.
  for (const PresentMount& m : mounts)
    if (without_slash(m.root) == without_slash(address)) return facts(m);
  // An address that yields no SMB share skips this pass and ends as "not mounted".
  if (const auto key = smb_share_of(address))
    for (const PresentMount& m : mounts)
      if (smb_share_of(m.root) == key) return facts(m);
  return {};
}

}  // namespace

std::vector<SidebarEntry> network_tree_rows(const Environment& env, const std::vector<NetworkPaneServer>& servers,
                                            std::size_t discovered, const std::vector<NetworkPlaceRecord>& places,
                                            const std::vector<PlaceMount>& mounts, bool show_drive_letters) {
  const auto art_of = [](const NetworkArt& art) {
    return art_code(ArtKind::NetworkTile, std::uint8_t(art.connection), art.place);
  };
  std::vector<SidebarEntry> rows;
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const NetworkPaneServer& server = servers[i];
    SidebarEntry row;
    row.name = server.title;
    row.description = location_title(env, server.address);
    row.target = sidebar_target::Address{server.address};
    row.section = SidebarSection::Network;
    row.kind = 2;
    row.glyph = "Network";
    // With `discovered` at 2, servers 0 and 1 get the computer picture and those from index 2 on
    // the server picture; the order of `servers` therefore matters.
    row.art = art_of({ConnectionState::Connected, i < discovered ? kComputerArt : kServerArt});
    row.expander_key = server.address;
    row.expanded = server.expanded;
    rows.push_back(std::move(row));
    for (const NetworkPaneChild& child : server.children) {
      SidebarEntry item;
      if (child.matching_place) {
        PlaceMount mount;
        // The index of the equal place also picks its mount, so both vectors must run in the same
        // order. Without an equal place the mount stays empty and the row gets no button.
        for (std::size_t p = 0; p < places.size() && p < mounts.size(); ++p)
          if (places[p] == *child.matching_place) mount = mounts[p];
        item = network_place_row(env, *child.matching_place, mount, false, show_drive_letters);
        item.name = show_drive_letters ? child.label : strip_drive_letter_suffix(child.label);
      } else {
        item.name = child.label;
        item.description = location_title(env, child.address);
        item.section = SidebarSection::Network;
        item.glyph = "Network";
      }
      // These run after both branches on purpose: they replace the target that network_place_row
      // set, its kind 2 by 3, and its glyph by the child's art.
      item.target = sidebar_target::Address{child.address};
      item.kind = 3;
      item.art = art_of(child.art);
      rows.push_back(std::move(item));
    }
  }
  return rows;
}

std::vector<PlaceMount> window_place_mounts(const std::vector<NetworkPlaceRecord>& places) {
  // One walk of the mounts for every place of a refresh.
  const std::vector<PresentMount> mounts = present_mounts();
  std::vector<PlaceMount> out;
  out.reserve(places.size());
  // A place without a mount still adds an empty record; leaving it out would shift the mounts of
  // all places after it.
  for (const NetworkPlaceRecord& place : places) out.push_back(mount_holding(mounts, place.address));
  return out;
}

bool probe_network_place(BrowserWindow& window, const NetworkPlaceRecord& place) {
  if (window.context() == nullptr || !place.address.starts_with("file:")) return false;
  AppContext::of(window.context()).refresh_network_mounts();
  return true;
}

std::vector<NetworkPlaceRecord> refresh_network_pane(BrowserWindow& window) {
  window.apply_view_preferences();
  relist_expanded_servers(window);
  return window.network_places();
}

}  // namespace tw
