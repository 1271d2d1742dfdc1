// Tab drags are checked with exact positions: GTK's own settings file turns animations off
// before GTK starts (a test turns them on again where the slides themselves are checked).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path folder = std::filesystem::path(g_get_user_config_dir()) / "gtk-4.0";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "settings.ini") << "[Settings]\ngtk-enable-animations=false\n";
  gtk_init();
  return RUN_ALL_TESTS();
}
