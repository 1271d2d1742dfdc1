/*
 * Gives each sidebar row a state from the hidden sections and places, then drops it or keeps it
 * marked. Rows go through one loop in their given order, and the hidden_quick rows are inserted
 * afterwards as one block. The resulting pairs can then be split into two lists that match by
 * index.
 */
#include "tw-app/window/sidebar_hiding.hpp"

#include <algorithm>

#include "tw-core/location/crumbs.hpp"

namespace tw {

HiddenRows apply_sidebar_hiding(std::vector<SidebarEntry> entries, const SidebarHiding& hiding,
                                std::vector<SidebarEntry> hidden_quick) {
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
    // A section match wins, so places are compared only for rows still shown. A pinned row is
    // never hidden by its place, though its section can hide it.
    if (state == HiddenState::Shown && m && !entry.pinned)
      if (const std::string* address = entry.address())
        if (std::ranges::any_of(hiding.hidden_places, [&](const std::string& h) { return same_place(h, *address); }))
          state = HiddenState::HiddenPlace;
    if (state != HiddenState::Shown && !show_all) continue;
    out.rows.emplace_back(std::move(entry), state);
  }
  if (show_all && !hidden_quick.empty()) {
    // With Quick access rows at indexes 1 and 2, at ends as 3; with none, the block follows the
    // first row.
    std::size_t at = out.rows.empty() ? 0 : 1;
    for (std::size_t i = 0; i < out.rows.size(); ++i)
      if (out.rows[i].first.section == SidebarSection::QuickAccess) at = i + 1;
    for (SidebarEntry& row : hidden_quick)
      out.rows.insert(out.rows.begin() + std::ptrdiff_t(at++), {std::move(row), HiddenState::HiddenPlace});
  }
  // Moving the rows out above leaves the size of hidden_quick unchanged, so empty() still answers
  // for the input.
  out.something_hidden =
      m && (!hiding.hidden_sections.empty() || !hiding.hidden_places.empty() || !hidden_quick.empty());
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
