#include "tw-app/window/sidebar_hiding.hpp"

#include <algorithm>

#include "tw-core/location/crumbs.hpp"

namespace tw {

HiddenRows apply_sidebar_hiding(std::vector<SidebarEntry> entries, const SidebarHiding& hiding) {
  const bool m = hiding.more_menu_items;
  const bool show_all = m && hiding.show_all;
  HiddenRows out;
  for (SidebarEntry& entry : entries) {
    HiddenState state = HiddenState::Shown;
    // This PC and Network can always be hidden; the other sections only with the fuller menus.
    if (entry.section == SidebarSection::ThisPc || entry.section == SidebarSection::Network || m)
      if (auto text = sidebar_section_text(entry.section))
        if (std::ranges::find(hiding.hidden_sections, text->first) != hiding.hidden_sections.end())
          state = HiddenState::HiddenSectionRow;
    if (state == HiddenState::Shown && m && !entry.pinned)
      if (const std::string* address = entry.address())
        if (std::ranges::any_of(hiding.hidden_places, [&](const std::string& h) { return same_place(h, *address); }))
          state = HiddenState::HiddenPlace;
    if (state != HiddenState::Shown && !show_all) continue;
    out.rows.emplace_back(std::move(entry), state);
  }
  out.something_hidden = m && (!hiding.hidden_sections.empty() || !hiding.hidden_places.empty());
  return out;
}

std::pair<std::vector<SidebarEntry>, std::vector<std::uint8_t>> split_hidden_states(
    std::vector<std::pair<SidebarEntry, HiddenState>> rows) {
  std::pair<std::vector<SidebarEntry>, std::vector<std::uint8_t>> out;
  out.first.reserve(rows.size());
  out.second.reserve(rows.size());
  for (auto& [entry, state] : rows) {
    out.first.push_back(std::move(entry));
    out.second.push_back(std::uint8_t(state));
  }
  return out;
}

}  // namespace tw
