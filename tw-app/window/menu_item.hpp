// One entry of the program's menus, as the menu popover shows it: label, accelerator label,
// action with an optional parameter, check state, disabled flag and glyph. A separator is an
// entry of its own.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

namespace tw {

struct MenuItem {
  enum class Check { None, Off, On };

  bool separator = false;
  std::string label;                 // already translated
  std::optional<std::string> accel;  // shown at the entry's end
  std::string action;                // "win.<id>" or "app.<id>"
  std::shared_ptr<GVariant> parameter;
  Check check = Check::None;
  bool disabled = false;
  std::string glyph;
  bool show_glyph = false;
  bool system_menu_glyph = false;  // the glyph goes into the legacy system-menu slot

  static MenuItem make_separator() {
    MenuItem item;
    item.separator = true;
    return item;
  }
  static std::shared_ptr<GVariant> make_parameter(GVariant* value) {
    return std::shared_ptr<GVariant>(g_variant_ref_sink(value), g_variant_unref);
  }
};

}  // namespace tw
