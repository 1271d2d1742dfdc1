// Folders listed under an expanded drive or network place in the sidebar, level by level, from
// the navigation pane's expansion state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/sidebar/sidebar_entry.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

struct NavigationFolders;

// The address under which folder rows may be listed: a real folder behind a This PC child row
// or a Network row; none for the program's pages, trash/recent/network and rows with an expander.
[[nodiscard]] std::optional<std::string> expandable_row_address(const SidebarEntry& row);

// Appends the rows of the parent's listed subfolders (at most 1,000, then a "More folders in
// {name}…" row), each expanded child followed by its own rows one level deeper.
void folder_child_rows(std::vector<SidebarEntry>& out, const Environment& env, SidebarSection section,
                       std::uint8_t depth, const std::string& parent, const std::string& parent_name,
                       const NavigationFolders& folders);

// Gives every expandable row its folder expander and puts the folder rows of the expanded ones
// right after them.
std::vector<SidebarEntry> with_folder_rows(std::vector<SidebarEntry> rows, const Environment& env,
                                           const NavigationFolders& folders);

}  // namespace tw
