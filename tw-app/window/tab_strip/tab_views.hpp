// The window's side of the tab strip: one TabView per tab of the window's list.
#pragma once

#include <vector>

#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {

class BrowserWindow;

[[nodiscard]] std::vector<TabView> window_tab_views(BrowserWindow& window);
// Hands the window's tabs to its strip, the active one marked.
void refresh_tab_strip(BrowserWindow& window);
// The themed icon of a tab showing the address.
[[nodiscard]] std::string tab_icon_name(const std::string& address);

}  // namespace tw
