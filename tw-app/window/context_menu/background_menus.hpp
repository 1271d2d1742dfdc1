// The menus of empty space in a pane (ordinary folders and the Home, This PC and Network
// pages) and the menus of archive folders and the recycle bin, in both looks; their shared
// sections; and the rule that refuses "Open in Terminal" at places without a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/context_menu/item_menu.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

struct BackgroundSubmenus {
  std::vector<MenuItem> view;
  std::vector<MenuItem> sort;
  std::vector<MenuItem> group;
  std::vector<MenuItem> create;  // the New menu
};

struct UndoRedoLabels {
  std::optional<std::string> undo;
  std::optional<std::string> redo;
};

enum class SpecialPage : std::uint8_t { Home = 0, ThisPc = 1, Network = 2 };

// View, Sort by, Group by and New as submenu openers.
std::vector<MenuItem> background_menu_view_section(const BackgroundSubmenus& submenus);
// Paste and New folder.
std::vector<MenuItem> background_menu_edit_section();
std::vector<MenuItem> undo_redo_entries(const UndoRedoLabels& labels);
// Empty sections dropped, one separator between two sections, none at either end.
std::vector<MenuItem> join_menu_sections(std::vector<std::vector<MenuItem>> sections);

std::vector<MenuItem> folder_background_menu(const std::string& undo_label, const std::string& redo_label,
                                             std::span<const AppRecord> folder_apps,
                                             const BackgroundSubmenus& submenus, bool own_commands);
BuiltMenu compact_background_menu(const UndoRedoLabels& labels, const BackgroundSubmenus& submenus);
std::vector<MenuItem> special_page_background_menu(SpecialPage page, const UndoRedoLabels& labels,
                                                   bool system_info_app, const BackgroundSubmenus& submenus,
                                                   bool compact);

std::vector<MenuItem> archive_items_menu(bool editable);
std::vector<MenuItem> archive_background_menu(bool editable);
std::vector<MenuItem> compact_archive_background_menu(const UndoRedoLabels& labels,
                                                      const BackgroundSubmenus& submenus, bool editable);
std::vector<MenuItem> recycle_bin_items_menu(bool one_selected);
BuiltMenu compact_recycle_bin_items_menu(const ItemMenuContext& context);
std::vector<MenuItem> recycle_bin_background_menu(const UndoRedoLabels& labels, const BackgroundSubmenus& submenus);
std::vector<MenuItem> compact_recycle_bin_background_menu(const UndoRedoLabels& labels,
                                                          const BackgroundSubmenus& submenus);

// Local files, SMB shares (not a bare server) and the server schemes.
bool address_allows_terminal(std::string_view address);
// Refuses every top-level "open-in-terminal" entry (the refusal text is left as it is).
void refuse_terminal_entries(std::vector<MenuItem>& menu);

}  // namespace tw
