// The window's side of the tab strip: one TabView per tab of the window's list.
#pragma once

#include <vector>

#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {

class BrowserWindow;

[[nodiscard]] std::vector<TabView> window_tab_views(BrowserWindow& window);
// Hands the window's tabs to its strip, the active one marked.
void refresh_tab_strip(BrowserWindow& window);
// A tab showing an address has that location's art (location_art).
// The art of a tab whose current entry is a search step.
[[nodiscard]] std::uint32_t search_tab_art();

}  // namespace tw
