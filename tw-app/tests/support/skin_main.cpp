// The main of tests that look at widgets as the program draws them: its own stylesheets over
// GTK's, and the cairo renderer for stable pixels.
#include "tw-app/tests/support/skin_main.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {
TwSkin* g_skin = nullptr;
}

tw::Skin& tw::test::look_skin() { return tw::Skin::of(g_skin); }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_setenv("GSK_RENDERER", "cairo", TRUE);
  gtk_init();
  const tw::Ref<TwSkin> skin = tw::Skin::with_providers(gdk_display_get_default());
  g_skin = skin.get();
  return RUN_ALL_TESTS();
}
