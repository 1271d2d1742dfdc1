// View mode, density, item display and the view menus.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

// The view modes of the "view" action: details, compact, tiles, content or icons at a size.
enum class ViewMode : std::uint8_t { Details, Compact, Tiles, Content, Icons };
// The state texts and View menu labels of the icon sizes, by index of the icon size table
// (kIconSizes); sizes without a label are reached only through the state text.
struct IconSizeName {
  const char* name;
  const char* menu_label;
};
extern const std::array<IconSizeName, 14> kIconSizeNames;
struct ViewChoice {
  ViewMode mode;
  std::size_t icon_size;  // index into kIconSizes for icons
};
std::optional<ViewChoice> parse_view_choice(std::string_view text);

void activate_compact_density(BrowserWindow& window, const ActionCall& call);
void activate_item_check_boxes(BrowserWindow& window, const ActionCall& call);
void activate_view(BrowserWindow& window, const ActionCall& call);
void activate_hidden(BrowserWindow& window, const ActionCall& call);
void activate_file_name_extensions(BrowserWindow& window, const ActionCall& call);
void activate_show_sort_menu(BrowserWindow& window, const ActionCall& call);
void activate_show_view_menu(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
