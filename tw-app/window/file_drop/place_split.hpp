// Dropped or pasted addresses that are whole places (the root file system, a drive, a mapped
// network drive) are linked, not copied: this tells them from the other addresses, by the
// window's network facts (its mapped drives and its mounts).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/links.hpp"

namespace tw {

struct PlaceSplit {
  std::vector<LinkItem> places;     // roots of a named place with that name, in input order
  std::vector<std::string> others;  // the rest, in input order
};

// "Local Disk" for the root file system, a mapped network drive's name, else a mount's name
// for an address that is its root (compared with one trailing "/" removed on each side).
PlaceSplit destination_place_name(BrowserWindow& window, std::span<const std::string> addresses);
// The same places alone: a large drop of plain items copies no address to learn there is none.
std::vector<LinkItem> destination_places(BrowserWindow& window, std::span<const std::string> addresses);
// Whether the address lies on a place the window knows: a local one on the root file system,
// any other on one of the window's mounts or mapped network drives.
bool lies_on_known_place(BrowserWindow& window, std::string_view address);

}  // namespace tw
