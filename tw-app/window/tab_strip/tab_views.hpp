// The window's side of the tab strip: one TabView per tab of the window's list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/places/network_places.hpp"

namespace tw {

class BrowserWindow;

[[nodiscard]] std::vector<TabView> window_tab_views(BrowserWindow& window);
// Hands the window's tabs to its strip, the active one marked.
void refresh_tab_strip(BrowserWindow& window);
// A tab showing an address has that location's art (location_art).
// The art of locations in this window (tabs, the details pane with nothing selected); the
// window's network places are read once, on the first network address.
class LocationArtOf {
 public:
  LocationArtOf(BrowserWindow& window, const Environment& env);
  [[nodiscard]] std::uint32_t operator()(const std::string& address);

 private:
  BrowserWindow& window_;
  const Environment& env_;
  std::vector<std::string> drive_roots_;
  std::optional<std::vector<NetworkPlaceRecord>> places_;
};
// The art of a tab whose current entry is a search step.
[[nodiscard]] std::uint32_t search_tab_art();

}  // namespace tw
