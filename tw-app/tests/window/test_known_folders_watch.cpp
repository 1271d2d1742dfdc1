// The context following user-dirs.dirs: a change of a standard folder reaches the list and
// the windows once; rewriting the same content announces nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"

namespace tw {
namespace {

using KnownFoldersWatch = WindowFixture;
namespace fs = std::filesystem;

// Returns the path of the first entry whose kind is 3, the one the test's XDG_PICTURES_DIR lines
// change, or an empty string when the list has none.
std::string pictures(AppContext& context) {
  for (const KnownFolder& folder : context.known_folders)
    if (folder.kind == 3) return folder.path;
  return "";
}

// Runs the default main context for about ms milliseconds without blocking in it; the 2 ms sleep
// between turns keeps the loop from taking a whole core.
void spin(int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
}

TEST_F(KnownFoldersWatch, ARenamedFolderIsAnnouncedOnceAndTheSameContentNever) {
  const fs::path home = g_get_home_dir();
  const fs::path config = g_get_user_config_dir();
  fs::create_directories(config);
  fs::create_directories(home / "Pics");
  // Written before build(), so the later switch to Pics is a change from a known start; the
  // temporary stream closes, and so flushes, at the semicolon.
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
  AppContext& context = build();
  int changes = 0;
  context.connect_places_changed([&] { ++changes; });

  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pics\"\n";
  ASSERT_TRUE(testing::wait_for([&] { return pictures(context) == (home / "Pics").string(); }, 10000))
      << pictures(context);
  // The wait above ends at the first match, so this leaves time for a second announcement to be
  // counted.
  spin(500);
  EXPECT_EQ(changes, 1);

  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Pics\"\n";
  // A higher generation is the sign to wait for here, since neither the path nor the count should
  // move.
  const unsigned before = context.known_folders_generation();
  ASSERT_TRUE(testing::wait_for([&] { return context.known_folders_generation() > before; }, 10000));
  spin(500);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pictures(context), (home / "Pics").string());
  fs::remove(config / "user-dirs.dirs");
}

}  // namespace
}  // namespace tw
