#include "tw-app/app_context/item_services.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/tests/support/build_root.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

TEST(ItemDialogServices, SandboxedRunCarriesNoSharingToolAndTheActionStateWins) {
  auto versions = std::make_shared<VersionsService>("/tmp/none");
  auto relocation = std::make_shared<FolderRelocation>();
  struct Case {
    bool sandboxed;
    std::optional<bool> action;
    bool preference;
    std::optional<std::string> tool;
    bool extensions;
  } cases[] = {
      {true, std::nullopt, true, std::nullopt, true},
      {false, std::nullopt, false, "net", false},
      {false, false, true, "net", false},
      {true, true, false, std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto services = item_dialog_services(versions, relocation, c.sandboxed, c.action, c.preference);
    EXPECT_EQ(services.sharing_tool, c.tool);
    EXPECT_EQ(services.show_extensions, c.extensions);
    EXPECT_EQ(services.versions, versions);
    EXPECT_EQ(services.relocation, relocation);
  }
  auto built = make_folder_relocation("/cfg");
  EXPECT_EQ(built->transient_roots, (std::vector<std::string>{"/run", "/tmp", "/var/tmp"}));
  EXPECT_TRUE(built->mount_reader);
  EXPECT_TRUE(built->setter);
  EXPECT_EQ(built->state_directory, "/cfg");
}

// Only Flatpak gives a way out to the host's tool: a start that merely inherits a Snap's
// environment (from a snapped terminal, say) runs the tool itself, like any other start.
TEST(ItemDialogServices, TheContextsRelocationRunsTheDesktopToolOutsideFlatpak) {
  namespace fs = std::filesystem;
  GLibPtr<char> tool{g_find_program_in_path("xdg-user-dirs-update")};
  if (!tool) TW_SKIP_UNLESS_IN_ROOT("xdg-user-dirs-update is not installed");
  if (g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) GTEST_SKIP() << "runs inside Flatpak";
  g_setenv("SNAP", "/snap/terminal/1", TRUE);
  g_unsetenv("FLATPAK_ID");
  const fs::path home = g_get_home_dir();
  const fs::path user_dirs = fs::path(g_get_user_config_dir()) / "user-dirs.dirs";
  // The tool finds the file through the environment, which other cases may have moved.
  g_setenv("HOME", home.c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", g_get_user_config_dir(), TRUE);
  // The user's folders as the other cases know them come back afterwards.
  std::optional<std::string> before;
  if (fs::exists(user_dirs)) {
    std::stringstream text;
    text << std::ifstream(user_dirs).rdbuf();
    before = text.str();
  }
  fs::create_directories(user_dirs.parent_path());
  std::ofstream(user_dirs) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  fs::create_directories(home / "Desktop");
  fs::create_directories(home / "Moved");
  GLibPtr<char> state{g_dir_make_tmp("tw-relocation-XXXXXX", nullptr)};

  auto relocation = make_folder_relocation(state.get());
  // The test's home lies under /tmp, a root the real check refuses; no mount matters here.
  relocation->transient_roots.clear();
  relocation->mount_reader = [] { return std::expected<std::vector<MountRecord>, std::string>{}; };
  auto applied = relocation->apply(StandardFolderKind::Desktop, (home / "Moved").string(), true);
  g_unsetenv("SNAP");
  const fs::path moved_to = relocation->locations.read_paths().at(StandardFolderKind::Desktop);
  if (before) std::ofstream(user_dirs) << *before;
  else fs::remove(user_dirs);
  std::error_code ignored;
  fs::remove_all(state.get(), ignored);
  ASSERT_TRUE(applied) << applied.error().sentence();
  EXPECT_EQ(moved_to, home / "Moved");
}

}  // namespace
}  // namespace tw
