// The command palette as the stylesheets draw it: a framed card with a shadow over the window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/tests/support/skin_main.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"

namespace tw {
namespace {

TEST(PaletteLook, TheCardHasAFrameAndAShadow) {
  GtkApplication* app = gtk_application_new("io.orvalend.PaletteLookTest", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  ShortcutRegistry::set_command_palette(true);
  ShortcutRegistry::reload(app);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
  gtk_window_set_default_size(window, 900, 600);
  GtkWidget* content = gtk_label_new("content");
  gtk_window_set_child(window, content);
  DialogLayer::install(window);
  for (const char* name : {"copy", "new-tab", "paste"}) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    g_object_unref(action);
  }
  gtk_window_present(window);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(content); }, 3000));
  open_command_palette(window);
  GtkWidget* palette = window_command_palette(window).root;
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(palette) && gtk_widget_get_height(palette) > 40; },
                                3000));
  test::spin_for(200);

  // The overlay the palette floats in draws nothing of its own: what shows around the card is
  // the card's.
  GtkWidget* overlay = gtk_widget_get_parent(palette);
  graphene_rect_t card{};
  ASSERT_TRUE(gtk_widget_compute_bounds(palette, overlay, &card));
  const std::vector<guchar> pixels = test::widget_pixels(overlay);
  const int w = gtk_widget_get_width(overlay), h = gtk_widget_get_height(overlay);
  ASSERT_EQ(pixels.size(), std::size_t(w) * h * 4);
  const auto rgba = [&](int x, int y) { return test::pixel_at(pixels, w, x, y); };
  const int left = int(card.origin.x), right = int(card.origin.x + card.size.width) - 1;
  const int top = int(card.origin.y), bottom = int(card.origin.y + card.size.height) - 1;
  const int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
  ASSERT_LT(bottom + 4, h);
  EXPECT_GT(rgba(mid_x, bottom + 3)[3], 0) << "a shadow below the card";
  EXPECT_GT(rgba(left - 2, mid_y)[3], 0) << "a shadow at its side";
  EXPECT_EQ(rgba(2, h - 2)[3], 0) << "nothing far from the card";
  // Its edge is a line of its own: neither the shadow outside nor the card's face inside.
  const auto edge = rgba(left, mid_y), face = rgba(left + 4, mid_y);
  EXPECT_GT(edge[3], 0) << "the card's edge";
  EXPECT_NE(edge, face) << "the edge stands out from the card's face";

  // In higher contrast the edge is drawn in the card's text colour.
  Skin& skin = test::look_skin();
  skin.set_high_contrast(true);
  test::spin_for(200);
  const std::vector<guchar> high = test::widget_pixels(overlay);
  ASSERT_EQ(high.size(), pixels.size());
  GdkRGBA text{};
  gtk_widget_get_color(palette, &text);
  const auto high_edge = test::pixel_at(high, w, left, mid_y);
  const int want[] = {int(text.blue * 255 + .5), int(text.green * 255 + .5), int(text.red * 255 + .5), 255};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(high_edge[k], want[k], 2) << "the card's edge in higher contrast, byte " << k;
  }
  skin.set_high_contrast(false);
  gtk_window_destroy(window);
  g_object_unref(app);
}

}  // namespace
}  // namespace tw
