// The main of tests that look at widgets as the program draws them: its own stylesheets over
// GTK's, and the cairo renderer for stable pixels.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/theme/skin.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_setenv("GSK_RENDERER", "cairo", TRUE);
  gtk_init();
  const tw::Ref<TwSkin> skin = tw::Skin::with_providers(gdk_display_get_default());
  return RUN_ALL_TESTS();
}
