/*
 * Matches addresses against the root file system and the window's mapped drives and mounts. One
 * shared helper does the sorting for both public split functions, and a flag decides whether it
 * also keeps the addresses that are no place root. The last function asks a wider question:
 * whether an address lies anywhere below such a root, not whether it is the root itself.
 */
#include "tw-app/window/file_drop/place_split.hpp"

#include <optional>

#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/network_facts.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/network/mount_places.hpp"

namespace tw {

namespace {

struct NamedRoot {
  std::string address;
  std::string name;
};

PlaceSplit split_places(BrowserWindow& window, std::span<const std::string> addresses, bool with_others) {
  PlaceSplit split;
  // The window's network facts are read once, and only when an address is not the root file system.
  std::optional<std::vector<NamedRoot>> mapped, mounts;
  for (const std::string& address : addresses) {
    if (address == "file://" || same_place(address, "file:///")) {
      split.places.push_back({address, translate("Local Disk")});
      continue;
    }
    // Both lists are filled together, so an empty `mapped` also stands for `mounts`.
    if (!mapped) {
      const NetworkFacts facts = window.network_facts();
      mapped.emplace();
      for (const NetworkPlaceRecord& place : facts.places)
        if (place.kind == NetworkPlaceKind::MappedDrive)
          mapped->push_back({place.address, facts.show_drive_letters ? place.title : strip_drive_letter_suffix(place.title)});
      mounts.emplace();
      for (const FactsVolume& mount : facts.mounts) mounts->push_back({*mount.root, mount.name});
    }
    std::optional<std::string> name;
    // Mapped drives are searched first and the first match stays, so a share that is also mounted
    // gets its mapped name.
    for (const std::vector<NamedRoot>* list : {&*mapped, &*mounts})
      for (const NamedRoot& root : *list)
        if (!name && same_place(root.address, address)) name = root.name;
    if (name)
      split.places.push_back({address, std::move(*name)});
    else if (with_others)
      split.others.push_back(address);
  }
  return split;
}

}  // namespace

PlaceSplit destination_place_name(BrowserWindow& window, std::span<const std::string> addresses) {
  return split_places(window, addresses, true);
}

std::vector<LinkItem> destination_places(BrowserWindow& window, std::span<const std::string> addresses) {
  return split_places(window, addresses, false).places;
}

bool lies_on_known_place(BrowserWindow& window, std::string_view address) {
  // Local addresses are settled here without reading the network facts.
  if (address.starts_with("file:")) return true;
  const NetworkFacts facts = window.network_facts();
  for (const FactsVolume& mount : facts.mounts)
    if (mount.root && location_within(*mount.root, address)) return true;
  for (const NetworkPlaceRecord& place : facts.places)
    if (place.kind == NetworkPlaceKind::MappedDrive && location_within(place.address, address)) return true;
  return false;
}

}  // namespace tw
