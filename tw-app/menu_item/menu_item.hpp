// One entry of the program's menus, as the menu popover shows it: label, glyph, the action it
// runs ("win.<id>" or "app.<id>") with an optional target, check mark, submenu and the flags that
// change how the line is drawn. A separator is an entry of its own. Menus are rebuilt from fresh
// lists; two lists are compared to decide whether an open menu has to be rebuilt.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class WindowAction : std::uint16_t;

enum class MenuAvailability { FollowsAction, Refused, StripOnlyWhenEnabled };
enum class MenuCheck { None, Fixed, FromActionState };
// Colour tags in their code order.
enum class TagColour : std::uint8_t { Red, Orange, Yellow, Green, Blue, Purple, Gray };

// The application's actions that menus run.
enum class AppAction : std::uint8_t { NewWindow, FocusWindow, Windows, Settings, Quit };
const char* app_action_name(AppAction action);

struct MenuItem {
  bool separator = false;
  std::string label;  // already translated
  std::string glyph;  // a glyph id of the program's glyph set, or empty
  // The detailed action: "win.<id>" or "app.<id>".
  std::string action;
  std::shared_ptr<GVariant> target;
  std::vector<MenuItem> submenu;
  std::optional<std::string> accel_label;
  std::optional<std::string> app_icon;  // a serialized GIcon, in place of the glyph
  std::optional<std::string> refusal;
  MenuAvailability availability = MenuAvailability::FollowsAction;
  MenuCheck check = MenuCheck::None;
  bool checked = false;  // the mark of a Fixed check
  bool radio = false;
  bool bold = false;
  bool show_icon = true;
  bool action_icon = true;
  bool system_glyph = false;
  bool mirrored = false;
  bool accent_glyph = false;
  std::optional<TagColour> tag_colour;
  std::optional<std::size_t> access_key;  // a character index into the label

  // Defined beside the window's action table, which names its actions.
  static MenuItem create(std::string_view label, std::string_view glyph, WindowAction action,
                         std::vector<MenuItem> submenu = {});
  // An entry that runs the detailed action ("win.<id>" or "app.<id>").
  static MenuItem for_action(std::string_view label, std::string_view glyph, std::string action,
                             std::vector<MenuItem> submenu = {});
  static MenuItem create_app(std::string_view label, std::string_view glyph, AppAction action,
                             std::vector<MenuItem> submenu = {});
  static MenuItem make_separator() {
    MenuItem item;
    item.separator = true;
    return item;
  }
  // The same entry with its extra text (a serialized application icon, shown beside the label).
  static MenuItem with_extra_text(MenuItem item, std::optional<std::string> icon) {
    item.app_icon = std::move(icon);
    return item;
  }
  // Sinks a floating variant; the entry and its copies share the one reference.
  static std::shared_ptr<GVariant> make_parameter(GVariant* value) {
    return std::shared_ptr<GVariant>(g_variant_ref_sink(value), g_variant_unref);
  }

  bool app_action() const { return action.starts_with("app."); }
  // The action's id without its group prefix.
  std::string_view action_id() const;
  bool is_window_action(std::string_view id) const;
  // A Fixed check that is off and the builders' shorthand for a tick.
  void set_fixed_check(bool on) {
    check = MenuCheck::Fixed;
    checked = on;
  }
  void refuse(std::string sentence) {
    availability = MenuAvailability::Refused;
    refusal = std::move(sentence);
  }

  friend bool operator==(const MenuItem& a, const MenuItem& b);
};

bool menu_lists_equal(std::span<const MenuItem> a, std::span<const MenuItem> b);

// The classic-look form: no accelerator labels, no icons on the core commands, "Open" in bold;
// applied to every submenu too.
std::vector<MenuItem> classic_menu_items(std::span<const MenuItem> items);

// The entries with their New submenu replaced: a New menu itself becomes the new entries; in
// other menus the submenu of "show-new-menu" that begins with "new-folder" does. Classic menus
// get the classic form of the new entries.
std::vector<MenuItem> replace_new_submenu(std::span<const MenuItem> entries,
                                          std::span<const MenuItem> new_entries, bool classic);

// The entries without their separators, in row order.
std::vector<MenuItem> menu_rows_of(std::span<const MenuItem> items);

}  // namespace tw
