// The context menu of selected items in an ordinary place (folders, search results, Recent,
// the gallery, shares), in the compact look (short list, strip of file actions, "Show more
// options") or the classic one. Pure builders over an ItemMenuContext.
#pragma once

#include <optional>
#include <vector>

#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

struct BuiltMenu {
  std::vector<MenuItem> entries;
  std::vector<MenuItem> strip;
};

BuiltMenu item_context_menu(const ItemMenuContext& context, bool compact);
BuiltMenu gallery_item_compact_menu(const ItemMenuContext& context);

std::vector<MenuItem> open_in_new_tab_menu_items(const ItemMenuContext& context);
std::vector<MenuItem> open_file_location_menu_items(const ItemMenuContext& context);
std::vector<MenuItem> extract_menu_items(const ItemMenuContext& context);
std::vector<MenuItem> compare_and_target_menu_items(const ItemMenuContext& context);
std::optional<MenuItem> share_with_submenu(const ItemMenuContext& context);
std::optional<MenuItem> bulk_rename_menu_item(const ItemMenuContext& context);
// Cut, Copy, Paste (paste-into for one folder), Rename, Delete.
struct EditEntries {
  MenuItem cut, copy, paste, rename, remove;
};
EditEntries edit_menu_items(const ItemMenuContext& context);
MenuItem show_more_options_entry();
MenuItem properties_entry();

}  // namespace tw
