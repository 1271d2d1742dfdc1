/*
 * Checks the view menu's lookups (glyphs, sizes, items, action names) against fixed values, then
 * installs the view-mode shortcuts on a GTK controller and counts them.
 */
#include "tw-app/folder_view/view_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tw {
namespace {

TEST(ViewMenu, GlyphsItemsAndShortcuts) {
  using K = ViewMode::Kind;
  EXPECT_EQ(view_mode_glyph({K::Icons, 3}), "ViewMedium");
  EXPECT_EQ(view_mode_glyph({K::Icons, 12}), "ViewExtraLarge");
  EXPECT_EQ(view_button_glyph_size({K::Icons, 9}), 16);
  EXPECT_EQ(view_button_glyph_size({K::Details}), 20);
  // Size 1 gives no item under this name, while size 9 does and comes back checked.
  EXPECT_FALSE(icon_size_menu_item(1, "large"));
  auto large = icon_size_menu_item(9, "large");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->label, "Large icons");
  EXPECT_TRUE(large->checked);
  auto show = build_show_submenu();
  // The navigation pane and the compact view each stand apart from the three item toggles.
  std::vector<std::string> rows;
  for (const MenuItem& item : show) rows.push_back(item.separator ? "-" : item.action);
  EXPECT_EQ(rows, (std::vector<std::string>{"win.sidebar", "-", "win.compact-density", "-", "win.item-check-boxes",
                                            "win.file-name-extensions", "win.hidden"}));
  // Size 5 gives the medium action and size 3 above the medium glyph, so medium covers more than
  // one size.
  EXPECT_EQ(view_mode_action_names({{K::Icons, 5}}), (std::vector<std::string>{"win.view::medium"}));

  GtkEventController* controller = gtk_shortcut_controller_new();
  g_object_ref_sink(controller);
  // Tiles gets no accelerator and Content one that cannot be parsed; the other modes get their
  // defaults.
  install_view_mode_shortcuts(GTK_SHORTCUT_CONTROLLER(controller), [](ViewMode m) {
    if (m.kind == ViewMode::Kind::Tiles) return std::vector<std::string>{};
    if (m.kind == ViewMode::Kind::Content) return std::vector<std::string>{"not an accelerator <<"};
    for (const auto& row : view_mode_default_shortcuts())
      if (row.mode == m) return std::vector<std::string>{row.accelerator};
    return std::vector<std::string>{};
  });
  // A shortcut controller is a list model of its shortcuts, so the item count is the number
  // installed.
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(controller)), 6u) << "no accelerators, or none that parse";
  g_object_unref(controller);
}

}  // namespace
}  // namespace tw
