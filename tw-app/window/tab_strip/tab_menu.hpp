// The context menu of a tab: its commands, each acting through a window action that carries
// the tab's id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {

// A named tab session as the menu lists it.
struct TabSessionName {
  std::string id;
  std::string name;
};

// The sessions count only when more_items and sessions are both set.
std::vector<MenuItem> tab_menu(std::uint64_t tab, const TabMenuFlags& flags, std::vector<TabSessionName> sessions);
// The flags of a tab of the strip, with the window's preferences.
TabMenuFlags window_tab_menu_flags(TwTabStrip* strip, std::uint64_t tab);
// Another browser window a tab can move into.
struct TabDestination {
  std::string title;
  unsigned window_id = 0;
  bool ready = true;
};
// The windows, or the unavailable "No other Tidewell windows", then "Move tab to new window".
std::vector<MenuItem> tab_destination_menu(std::uint64_t tab, const std::vector<TabDestination>& destinations);
// Shows the entries in the tab menu's popover, pointing at the bottom left of the tab.
void show_menu_below_tab(TwTabStrip* strip, std::uint64_t tab, std::vector<MenuItem> items);
// Opens the tab's menu at a point of the strip, or below the tab (from the keyboard).
void show_tab_menu(TwTabStrip* strip, std::uint64_t tab, std::optional<graphene_point_t> at);
// Opens the menu of the tab at the 0-based position below it, as the pointer opens it, with no
// focus to give back; false, and nothing shown, for a position the strip has no tab at.
bool show_tab_menu_for_index(TwTabStrip* strip, std::size_t index);

}  // namespace tw
