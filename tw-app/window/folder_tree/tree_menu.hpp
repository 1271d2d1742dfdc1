// The folder tree's row menu, and the small entry builders the place and sidebar menus share
// with it (Copy and Rename of a place, "Show more options", "Open in Terminal", Pin / Unpin).
#pragma once

#include <string>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

class BrowserWindow;

struct FolderTreeMenuFlags {
  bool can_copy = false;
  bool can_change = false;  // can copy, and not the root row
  bool can_paste = false;
};

// A page, a virtual place or an SMB server or share root is not copied.
bool folder_tree_can_copy(const std::string& address);
FolderTreeMenuFlags folder_tree_menu_flags(BrowserWindow& window, const std::string& address, bool root_row);
std::vector<MenuItem> folder_tree_menu(const std::string& address, const FolderTreeMenuFlags& flags,
                                       const FolderTreeOptions& options);
// Files (or a picture to make a file of) on the clipboard, no operation running, fewer than
// four jobs (and none at all for a picture), and a folder that takes new items.
bool folder_tree_paste_allowed(BrowserWindow& window, const std::string& address);

MenuItem expand_to_current_entry(const FolderTreeOptions& options);
std::vector<MenuItem> place_copy_rename_entries(const std::string& address, bool removable_drive);
std::vector<MenuItem> append_more_options_entry(std::vector<MenuItem> entries, bool add, WindowAction action);
MenuItem open_in_terminal_entry(const std::string& address);
MenuItem pin_entry(const std::string& address, bool pinned);

}  // namespace tw
