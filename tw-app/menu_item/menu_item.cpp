/*
 * Builds menu entries, compares menu trees by value and derives changed copies of entry lists. The
 * list functions take spans and return new vectors, so the caller's entries stay as they were.
 * Equality and the classic form both recurse: comparing two entries compares their submenus
 * through menu_lists_equal, and classic_menu_items calls itself on submenus. Commands are
 * recognised by the text of the detailed action, with one extra test on the translated label
 * "Open".
 */
#include "tw-app/menu_item/menu_item.hpp"

#include <algorithm>
#include <array>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Commands the classic look draws without icons.
constexpr std::array<std::string_view, 35> kClassicPlainCommands = {
    "open",          "go-to",           "open-tab",
    "open-selection-in-tabs",           "open-window",
    "pin-selected",  "pin-folder",      "cut",
    "copy",          "paste",           "paste-into",
    "rename",        "trash",           "copy-path",
    "previous-versions",                "extract-all",
    "mount-disk-image",                 "show-view-menu",
    "show-sort-menu", "group-by",       "show-new-menu",
    "refresh",       "undo",            "redo",
    "open-file-location",               "open-file-location-in-tab",
    "open-file-location-in-window",     "restore",
    "cut-folder",    "copy-folder",     "paste-into-folder",
    "rename-folder", "trash-folder",    "empty-recycle-bin",
    "create-shortcut",
};

// Two missing targets are equal and a missing one differs from a present one, so g_variant_equal
// gets no null. It compares type and value, so targets built separately for two fresh menus still
// match.
bool same_variant(const std::shared_ptr<GVariant>& a, const std::shared_ptr<GVariant>& b) {
  if (!a || !b) return !a && !b;
  return g_variant_equal(a.get(), b.get());
}

}  // namespace

const char* app_action_name(AppAction action) {
  switch (action) {
    case AppAction::NewWindow: return "new-window";
    case AppAction::FocusWindow: return "focus-window";
    case AppAction::Windows: return "windows";
    case AppAction::Settings: return "settings";
    case AppAction::Quit: return "quit";
  }
  return "quit";
}

MenuItem MenuItem::for_action(std::string_view label, std::string_view glyph, std::string action,
                              std::vector<MenuItem> submenu) {
  MenuItem item;
  item.label = label;
  item.glyph = glyph;
  item.action = std::move(action);
  item.submenu = std::move(submenu);
  return item;
}

MenuItem MenuItem::create_app(std::string_view label, std::string_view glyph, AppAction action,
                              std::vector<MenuItem> submenu) {
  return for_action(label, glyph, std::string("app.") + app_action_name(action), std::move(submenu));
}

// The view points into `action` and is valid only until that string changes or the entry goes.
// "win.go-to" gives "go-to"; text without a dot comes back whole.
std::string_view MenuItem::action_id() const {
  std::string_view name = action;
  const auto dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

bool MenuItem::is_window_action(std::string_view id) const {
  return action.starts_with("win.") && action_id() == id;
}

bool operator==(const MenuItem& a, const MenuItem& b) {
  // Separators match each other whatever their other fields hold. A field added to the struct must
  // join the comparison below, or a change in it goes unnoticed.
  if (a.separator || b.separator) return a.separator == b.separator;
  // The stored mark counts only for a Fixed check: two FromActionState entries, one with `checked`
  // true and one with false, can still be equal.
  const bool check_equal =
      a.check == b.check && (a.check != MenuCheck::Fixed || a.checked == b.checked);
  return a.label == b.label && a.glyph == b.glyph && a.action == b.action &&
         same_variant(a.target, b.target) && a.accel_label == b.accel_label && check_equal &&
         a.availability == b.availability && a.refusal == b.refusal && a.app_icon == b.app_icon &&
         menu_lists_equal(a.submenu, b.submenu) && a.mirrored == b.mirrored &&
         a.accent_glyph == b.accent_glyph && a.bold == b.bold && a.radio == b.radio &&
         a.show_icon == b.show_icon && a.system_glyph == b.system_glyph &&
         a.action_icon == b.action_icon && a.access_key == b.access_key &&
         a.tag_colour == b.tag_colour;
}

bool menu_lists_equal(std::span<const MenuItem> a, std::span<const MenuItem> b) {
  return std::ranges::equal(a, b);
}

std::vector<MenuItem> classic_menu_items(std::span<const MenuItem> items) {
  std::vector<MenuItem> out;
  out.reserve(items.size());
  const std::string open_label = translate("Open");
  for (const MenuItem& source : items) {
    MenuItem item = source;
    if (!item.separator) {
      item.accel_label.reset();
      if (item.action.starts_with("win.") &&
          std::ranges::find(kClassicPlainCommands, item.action_id()) != kClassicPlainCommands.end())
        item.show_icon = false;
      // A "go-to" entry turns bold only when its label is the translated "Open"; with another
      // label it keeps its weight.
      if (item.is_window_action("open") || (item.is_window_action("go-to") && item.label == open_label))
        item.bold = true;
      item.submenu = classic_menu_items(item.submenu);
    }
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<MenuItem> replace_new_submenu(std::span<const MenuItem> entries,
                                          std::span<const MenuItem> new_entries, bool classic) {
  std::vector<MenuItem> fresh = classic ? classic_menu_items(new_entries)
                                        : std::vector<MenuItem>(new_entries.begin(), new_entries.end());
  // A list that starts with "new-folder" is itself the New menu, so all of it is replaced. The
  // empty test comes first because front() needs an element.
  if (!entries.empty() && !entries.front().separator && entries.front().is_window_action("new-folder"))
    return fresh;
  std::vector<MenuItem> out(entries.begin(), entries.end());
  // Every match gets its own copy of `fresh`. A submenu that is empty or begins with something
  // else stays as it is.
  for (MenuItem& e : out)
    if (!e.separator && e.is_window_action("show-new-menu") && !e.submenu.empty() &&
        e.submenu.front().is_window_action("new-folder"))
      e.submenu = fresh;
  return out;
}

// Row numbers differ from positions in `items`: for entry, separator, entry, the second entry has
// index 2 but becomes row 1.
std::vector<MenuItem> menu_rows_of(std::span<const MenuItem> items) {
  std::vector<MenuItem> rows;
  rows.reserve(items.size());
  for (const MenuItem& item : items)
    if (!item.separator) rows.push_back(item);
  return rows;
}

}  // namespace tw
