// Which sidebar rows the preferences hide: sections and places the user hid. With "Show all
// entries" they stay, marked; otherwise they go. Only the rows given are returned.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tw-app/window/sidebar/sidebar_entry.hpp"
#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

enum class HiddenState : std::uint8_t { Shown = 0, HiddenPlace = 1, HiddenSectionRow = 2 };

struct SidebarHiding {
  bool more_menu_items = true;  // moreNavigationPaneMenuItems
  TextList hidden_sections;
  TextList hidden_places;
  bool show_all = false;
};

struct HiddenRows {
  std::vector<std::pair<SidebarEntry, HiddenState>> rows;
  bool something_hidden = false;
};

HiddenRows apply_sidebar_hiding(std::vector<SidebarEntry> entries, const SidebarHiding& hiding);
std::pair<std::vector<SidebarEntry>, std::vector<std::uint8_t>> split_hidden_states(
    std::vector<std::pair<SidebarEntry, HiddenState>> rows);

}  // namespace tw
