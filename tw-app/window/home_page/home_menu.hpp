// The context menu of a file in the home page's Recent list, in the modern look (a row of
// buttons above a list) or the classic one (one list with separators and a bold default).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/place_menus.hpp"

namespace tw {

// What the window adds for the file, each possibly absent; a look drops what it does not use.
struct HomeItemPieces {
  std::optional<MenuItem> share;
  std::optional<MenuItem> share_with;
  std::optional<MenuItem> open_with_submenu;  // modern
  std::vector<MenuItem> open_with_entries;    // classic
  std::optional<MenuItem> send_to;
  std::optional<MenuItem> create_shortcut;
  std::vector<MenuItem> open_in;  // "Open in {name}", "Edit in {name}"
  std::optional<std::string> first_app_icon;  // a serialized GIcon
};

struct HomePage {
  // The entries and the top row (empty in the classic look). Every entry carries the file's
  // address as its parameter.
  [[nodiscard]] static ContextMenuModel item_menu(const std::string& uri, bool is_favorite, HomeItemPieces pieces,
                                                  bool modern);
};

// True when the last "." of the name is neither its first nor its last character.
[[nodiscard]] bool name_has_extension(std::string_view name);
// The shown name of an address's last component.
[[nodiscard]] std::string home_item_name(const std::string& uri);

}  // namespace tw
