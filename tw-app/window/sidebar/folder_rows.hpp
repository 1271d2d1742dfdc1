// The folder rows of the sidebar: the subfolders listed under a drive of This PC or a place
// of Network that the user expanded, and under each expanded subfolder in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/folder_tree/expansion.hpp"
#include "tw-app/window/sidebar/sidebar_entry.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

// The row's address when folder rows may be listed under it: a folder row of This PC (child
// style) or Network (child or indented style) without an expander, not a virtual place.
[[nodiscard]] std::optional<std::string> expandable_row_address(const SidebarEntry& row);

// Appends the listed subfolders of the parent (at most 1,000, then a "More folders in
// {name}…" row), each expanded one followed by its own rows one level deeper. Nothing when
// the parent has not been listed.
void folder_child_rows(std::vector<SidebarEntry>& out, const Environment& env, SidebarSection section,
                       std::uint8_t depth, const std::string& parent, const std::string& parent_name,
                       const NavigationFolders& folders);

// Gives every expandable row its folder expander and puts the folder rows of the expanded
// ones after them.
[[nodiscard]] std::vector<SidebarEntry> with_folder_rows(std::vector<SidebarEntry> rows, const Environment& env,
                                                         const NavigationFolders& folders);

}  // namespace tw
