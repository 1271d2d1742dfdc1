/*
 * Assembles the entries of the View menu and its shorter forms as vectors of MenuItem values that
 * name window actions. Small builders fill in label, glyph and action, and the marked ones leave
 * their tick to the state of that action. build_view_menu joins icon sizes, layouts and pane
 * entries, then adds the optional groups its flags switch on; item_menu_view_section wraps it and
 * may append the group folding entries.
 */
#include "tw-app/window/actions/view_menus.hpp"

#include <array>
#include <cstdint>

#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/folder_view/view_menu.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Takes a label that is already translated and a bare action id: "hidden" becomes "win.hidden",
// the name under which the window's action group is reached.
MenuItem entry(std::string label, const char* glyph, const char* action) {
  MenuItem item;
  item.label = std::move(label);
  item.glyph = glyph;
  item.action = std::string("win.") + action;
  return item;
}

// Marked while the boolean action is on.
MenuItem check_entry(const char* label, const char* glyph, const char* action) {
  // The label is translated here, so callers pass the source text, unlike with entry.
  MenuItem item = entry(translate(label), glyph, action);
  item.check = MenuCheck::FromActionState;
  return item;
}

// Marked while "view" holds the target; an unlabelled size in the state marks none of them.
MenuItem view_entry(std::string label, const char* glyph, const char* word) {
  MenuItem item = entry(std::move(label), glyph, "view");
  // The word travels as the parameter of the view action; activate_view refuses one that
  // view_mode_from_word does not know.
  item.target = MenuItem::make_parameter(g_variant_new_string(word));
  item.radio = true;
  item.check = MenuCheck::FromActionState;
  return item;
}

std::vector<MenuItem> pane_entries() {
  MenuItem show = entry(translate("Show"), "Eye", "hidden");
  show.submenu = build_show_submenu();
  return {check_entry("Details pane", "PanelRight", "details-pane"),
          check_entry("Preview pane", "DocumentOnePage", "preview-pane"), std::move(show)};
}

}  // namespace

ViewMenuFlags view_menu_flags(const BrowserWindow& window) {
  const Preferences prefs = window.preferences_snapshot();
  // The preferences go in by position, so their order must match what pack expects;
  // build_view_menu reads the split view, tree and terminal, and text size flags.
  return ViewMenuFlags::pack(prefs.offer_split_view, prefs.folder_tree_and_terminal_in_view_menu,
                             prefs.text_size_in_view_menu, prefs.more_sort_and_column_items);
}

std::vector<MenuItem> build_view_menu(ViewMenuFlags flags) {
  std::vector<MenuItem> items;
  // The four labelled icon sizes, largest first.
  for (const std::uint8_t index : std::array<std::uint8_t, 4>{13, 9, 5, 0}) {
    std::optional<MenuItem> size = icon_size_menu_item(index, "");
    if (!size) continue;
    // Any mark the item came with is dropped; the state of its action decides instead.
    size->check = MenuCheck::FromActionState;
    size->checked = false;
    items.push_back(std::move(*size));
  }
  using K = ViewMode::Kind;
  items.push_back(view_entry(translate("List"), view_mode_glyph({K::Compact}).c_str(), "compact"));
  // The context lets this "Details" be translated apart from other uses of the same word.
  items.push_back(view_entry(translate_in_context("view", "Details"), view_mode_glyph({K::Details}).c_str(), "details"));
  items.push_back(view_entry(translate("Tiles"), view_mode_glyph({K::Tiles}).c_str(), "tiles"));
  items.push_back(view_entry(translate("Content"), view_mode_glyph({K::Content}).c_str(), "content"));
  items.push_back(MenuItem::make_separator());
  for (MenuItem& item : pane_entries()) items.push_back(std::move(item));
  // One separator serves both optional parts, and none is added when both flags are off, so no
  // empty group appears. With split view alone, a single entry follows the separator.
  if (flags.split_view() || flags.tree_and_terminal()) {
    items.push_back(MenuItem::make_separator());
    if (flags.split_view()) items.push_back(check_entry("Split view", "SplitVertical", "split-view"));
    if (flags.tree_and_terminal()) {
      items.push_back(check_entry("Folder tree", "TextBulletListTree", "folder-tree"));
      items.push_back(entry(translate("Terminal"), "WindowConsole", "open-terminal"));
    }
  }
  if (flags.text_size()) {
    items.push_back(MenuItem::make_separator());
    items.push_back(entry(translate("Larger text"), "FontIncrease", "text-larger"));
    items.push_back(entry(translate("Smaller text"), "FontDecrease", "text-smaller"));
    items.push_back(entry(translate("Reset text size"), "ArrowReset", "text-reset"));
  }
  return items;
}

std::vector<MenuItem> build_pane_menu() { return pane_entries(); }

std::vector<MenuItem> group_fold_menu_items() {
  return {entry(translate("Expand all groups"), "ArrowExpandAll", "expand-all-groups"),
          entry(translate("Collapse all groups"), "ArrowCollapseAll", "collapse-all-groups")};
}

std::vector<MenuItem> item_menu_view_section(BrowserWindow& window) {
  std::vector<MenuItem> items = build_view_menu(view_menu_flags(window));
  // The shown view's grouping folds unless its headings stand inline in the items (compact),
  // as the item menu's heading entries also go there; the gallery and pages have none.
  TwGroupedSelection* grouping = pane_grouping_part(active_pane(window));
  // The null test comes first because there may be no grouping to ask about its headings.
  if (grouping != nullptr && !GroupedSelection::inline_headings(grouping)) {
    items.push_back(MenuItem::make_separator());
    for (MenuItem& item : group_fold_menu_items()) items.push_back(std::move(item));
  }
  return items;
}

}  // namespace tw
