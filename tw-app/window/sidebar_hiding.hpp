// Which sidebar rows the preferences hide: sections and places the user hid, and the known
// folders taken out of Quick access. With "Show all entries" they stay, marked; otherwise they go.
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

// `hidden_quick` are rows for the known folders in hiddenQuick; they are listed (after the last
// Quick access row) only while all entries are shown, where "Show" puts them back.
HiddenRows apply_sidebar_hiding(std::vector<SidebarEntry> entries, const SidebarHiding& hiding,
                                std::vector<SidebarEntry> hidden_quick = {});
std::pair<std::vector<SidebarEntry>, std::vector<std::uint8_t>> split_hidden_states(
    std::vector<std::pair<SidebarEntry, HiddenState>> rows);

}  // namespace tw
