// The user's glyph set: which results are installed, the stylesheet that renames the skin's
// icon references, and the images and search path that follow the set.
#include "tw-app/icons/user_glyphs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

class UserGlyphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }
  void TearDown() override {
    install_user_glyph_set(begin_user_glyph_load(), {});
    build_user_glyph_css("");
  }
};

TEST_F(UserGlyphs, OnlyTheLatestChoiceIsInstalledAndAFailureKeepsOurIcons) {
  const std::uint64_t first = begin_user_glyph_load();
  const std::uint64_t second = begin_user_glyph_load();
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Loading);
  EXPECT_FALSE(install_user_glyph_set(first, {std::nullopt, {glyph_key(54)}, std::nullopt})) << "an older choice";
  EXPECT_EQ(glyph_source(54, 16), "tw-copy-20-symbolic");
  EXPECT_TRUE(install_user_glyph_set(second, {std::nullopt, {glyph_key(54), glyph_key_for_size(54, 16)}, std::nullopt}));
  EXPECT_EQ(glyph_source(54, 16), "tw-win-copy-20-symbolic");
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Ready);
  EXPECT_EQ(user_glyph_status().found, 1);
  EXPECT_EQ(user_glyph_status().needed, 95);

  EXPECT_TRUE(install_user_glyph_set(begin_user_glyph_load(), {std::nullopt, {}, "the font is damaged"}));
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Failed);
  EXPECT_EQ(user_glyph_status().error, "the font is damaged");
  EXPECT_EQ(glyph_source(54, 16), "tw-copy-20-symbolic");
}

TEST_F(UserGlyphs, TheStylesheetRenamesOnlyIconReferencesWithAGlyph) {
  EXPECT_EQ(glyph_rule_size("color: red; background-size: 12px 12px;"), 12);
  EXPECT_EQ(glyph_rule_size("min-width: 20px; background-size: auto"), 20);
  EXPECT_EQ(glyph_rule_size("min-width: 2em"), std::nullopt);
  EXPECT_EQ(glyph_rule_size("padding: 4px"), std::nullopt);

  install_user_glyph_set(begin_user_glyph_load(),
                         {std::nullopt,
                          {"tw-win-chevron-right-16-box12-symbolic", "tw-win-chevron-right-16-box16-symbolic",
                           "tw-win-search-20-box20-symbolic"},
                          std::nullopt});
  const std::string skin =
      "/* crumbs */ .crumb .divider { background-image: -gtk-icontheme(\"tw-chevron-right-16-symbolic\");"
      " background-size: 12px; color: gray; }\n"
      ".crumb .divider:hover, .other { opacity: 0.5; }\n"
      ".crumb .divider.wide { background-image: -gtk-icontheme( \"tw-chevron-right-16-symbolic\" ); }\n"
      ".plain { background-image: -gtk-icontheme(\"tw-chevron-right-16-symbolic\"); }\n"
      ".search { -gtk-icon-source: -gtk-icontheme(\"tw-search-20-symbolic\"); min-width: 20px; }\n"
      ".nothing { background-image: -gtk-icontheme(\"tw-add-network-location-24-symbolic\"); }\n"
      ".desktop { background-image: -gtk-icontheme(\"pan-end-symbolic\"); }\n";
  EXPECT_EQ(user_glyph_css(skin),
            ".crumb .divider { background-image: -gtk-icontheme(\"tw-win-chevron-right-16-box12-symbolic\"); }\n"
            ".crumb .divider.wide { background-image: -gtk-icontheme( \"tw-win-chevron-right-16-box12-symbolic\" ); }\n"
            ".plain { background-image: -gtk-icontheme(\"tw-win-chevron-right-16-box16-symbolic\"); }\n"
            ".search { -gtk-icon-source: -gtk-icontheme(\"tw-win-search-20-box20-symbolic\"); }\n");
  install_user_glyph_set(begin_user_glyph_load(), {});
  EXPECT_EQ(user_glyph_css(skin), "") << "no glyphs, no rules";
}

TEST_F(UserGlyphs, ImagesAndTheSearchPathFollowTheSet) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_window_set_child(window, box);
  GtkWidget* by_id = new_glyph_image("Copy", 16);
  GtkWidget* by_name = gtk_image_new_from_icon_name("tw-search-20-symbolic");
  gtk_image_set_pixel_size(GTK_IMAGE(by_name), 20);
  gtk_box_append(GTK_BOX(box), by_id);
  gtk_box_append(GTK_BOX(box), by_name);
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  auto on_path = [theme](const std::string& folder) {
    char** paths = gtk_icon_theme_get_search_path(theme);
    bool found = false;
    for (char** p = paths; *p != nullptr; ++p) found = found || folder == *p;
    g_strfreev(paths);
    return found;
  };

  install_user_glyph_set(begin_user_glyph_load(),
                         {"/tmp/glyph-theme-a", {"tw-win-copy-20-symbolic", "tw-win-search-20-box20-symbolic"}, std::nullopt});
  build_user_glyph_css("");
  EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(by_id)), "tw-win-copy-20-symbolic");
  EXPECT_EQ(glyph_image_id(by_id), "Copy");
  EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(by_name)), "tw-win-search-20-box20-symbolic");
  EXPECT_TRUE(on_path("/tmp/glyph-theme-a"));

  install_user_glyph_set(begin_user_glyph_load(), {"/tmp/glyph-theme-b", {"tw-win-copy-20-symbolic"}, std::nullopt});
  build_user_glyph_css("");
  EXPECT_FALSE(on_path("/tmp/glyph-theme-a")) << "the entry added last goes";
  EXPECT_TRUE(on_path("/tmp/glyph-theme-b"));
  EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(by_name)), "tw-search-20-symbolic") << "its glyph is gone";

  install_user_glyph_set(begin_user_glyph_load(), {});
  build_user_glyph_css("");
  EXPECT_FALSE(on_path("/tmp/glyph-theme-b"));
  EXPECT_STREQ(gtk_image_get_icon_name(GTK_IMAGE(by_id)), "tw-copy-20-symbolic");
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
