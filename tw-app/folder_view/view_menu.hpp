// The window-side words of view modes: the glyph of each mode, the icon-size items of the View
// menu, its Show submenu, the view-mode keyboard shortcuts and the palette's view commands.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

[[nodiscard]] std::string view_mode_glyph(ViewMode mode);
// 16, 18 or 20: the size of the View button's glyph for a mode.
[[nodiscard]] int view_button_glyph_size(ViewMode mode);
[[nodiscard]] std::optional<MenuItem> icon_size_menu_item(std::uint8_t index, std::string_view current_word);
[[nodiscard]] std::vector<MenuItem> build_show_submenu();
[[nodiscard]] std::vector<std::string> view_mode_action_names(const std::vector<ViewMode>& modes);

struct ViewModeShortcut {
  ViewMode mode;
  const char* accelerator;
};
// The modes with default accelerators, in the order they are installed.
[[nodiscard]] const std::vector<ViewModeShortcut>& view_mode_default_shortcuts();
// Adds one shortcut per mode that has accelerators; `accels` gives a mode's accelerators (the
// user's or the defaults); texts that do not parse are skipped.
void install_view_mode_shortcuts(GtkShortcutController* controller,
                                 const std::function<std::vector<std::string>(ViewMode)>& accels);

}  // namespace tw
