// The window's side of the tab strip: one TabView per tab of the window's list.
#pragma once

#include <vector>

#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {

class BrowserWindow;

[[nodiscard]] std::vector<TabView> window_tab_views(BrowserWindow& window);
// Hands the window's tabs to its strip, the active one marked.
void refresh_tab_strip(BrowserWindow& window);
// The art of a tab showing the address: the program's pages and places by their glyphs, any
// other folder as a plain folder.
// Hook: the art of a location (known folders, drives, archives, network places) belongs to the
// items' art; until it is built, only pages and places have their own.
[[nodiscard]] std::uint32_t tab_art(const std::string& address);
// The art of a tab whose current entry is a search step.
[[nodiscard]] std::uint32_t search_tab_art();

}  // namespace tw
