#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tw-core/integration/file_dialogs.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kComment = "# Open and Save dialogs: set by Tidewell (Settings > Default apps).\n";
const std::string kEntry = std::string(kComment) + "org.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n";

TEST(PortalSettings, AddsTheProgramsEntryWithoutDisturbingTheRest) {
  struct Case {
    const char* what;
    std::string text, result;
  };
  const std::vector<Case> cases = {
      {"an empty file", "", "[preferred]\n" + kEntry},
      {"a preferred section", "[preferred]\ndefault=gnome\n", "[preferred]\ndefault=gnome\n" + kEntry},
      {"blank lines before the next section", "[preferred]\ndefault=gnome\n\n\n[other]\nx=1\n",
       "[preferred]\ndefault=gnome\n" + kEntry + "\n\n[other]\nx=1\n"},
      {"another FileChooser entry", "[preferred]\norg.freedesktop.impl.portal.FileChooser=gtk\ndefault=gnome\n",
       "[preferred]\ndefault=gnome\n" + kEntry},
      {"no preferred section, blank lines at the end", "[other]\nx=1\n\n\n",
       "[other]\nx=1\n\n[preferred]\n" + kEntry},
      {"carriage returns", "[preferred]\r\ndefault=gnome\r\n", "[preferred]\ndefault=gnome\n" + kEntry},
      {"a header in other letter case is another section", "[Preferred]\nx=1\n",
       "[Preferred]\nx=1\n\n[preferred]\n" + kEntry},
  };
  for (const Case& c : cases)
    EXPECT_EQ(set_preferred_entry(c.text, kFileChooserPortalKey, "io.orvalend.Development"), c.result) << c.what;
}

TEST(PortalSettings, TakesOutOnlyTheProgramsOwnLines) {
  const std::string text = "[other]\norg.freedesktop.impl.portal.FileChooser=kde\n[preferred]\n# my note\n" + kEntry +
                           "default=gnome\n";
  EXPECT_EQ(remove_preferred_entry(text, kFileChooserPortalKey),
            "[other]\norg.freedesktop.impl.portal.FileChooser=kde\n[preferred]\n# my note\ndefault=gnome\n");
  EXPECT_EQ(remove_preferred_entry("[preferred]\n" + kEntry, kFileChooserPortalKey), "[preferred]\n");
}

TEST(PortalSettings, TellsWhichBackEndServesTheDialogs) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[preferred]\norg.freedesktop.impl.portal.FileChooser= ;; io.orvalend.Development;gtk\n", true},
      {"[preferred]\norg.freedesktop.impl.portal.FileChooser=gtk;io.orvalend.Development\n", false},
      {"[preferred]\n#org.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n", false},
      {"[Preferred]\norg.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n", false},
      {"[preferred]\norg.freedesktop.impl.portal.FileChooser=gtk\norg.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n",
       true},
  };
  for (const auto& [text, named] : cases) EXPECT_EQ(names_backend(text, "io.orvalend.Development"), named) << text;
}

TEST(PortalSettings, FindsTheFileInEffect) {
  const fs::path root = fs::temp_directory_path() / ("tw-portals-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path user = root / "config" / "xdg-desktop-portal";
  const fs::path first = root / "sys1", second = root / "sys2";
  fs::create_directories(user);
  fs::create_directories(first / "xdg-desktop-portal");
  fs::create_directories(second / "xdg-desktop-portal");
  const std::vector<std::string> desktops = {"kde", "plasma"};
  EXPECT_EQ(portal_settings_path(std::nullopt, root / "config", desktops), user / "kde-portals.conf") << "to create";
  EXPECT_EQ(portal_settings_path(std::nullopt, root / "config", {}), user / "portals.conf");
  std::ofstream(user / "portals.conf") << "";
  std::ofstream(user / "plasma-portals.conf") << "";
  EXPECT_EQ(portal_settings_path(std::nullopt, root / "config", desktops), user / "plasma-portals.conf");
  EXPECT_EQ(portal_settings_path(root / "custom", root / "config", desktops), root / "custom" / "kde-portals.conf");
  // Every name of one system folder comes before the next folder.
  std::ofstream(first / "xdg-desktop-portal" / "portals.conf") << "";
  std::ofstream(second / "xdg-desktop-portal" / "kde-portals.conf") << "";
  EXPECT_EQ(find_system_portal_settings({first, second}, desktops), first / "xdg-desktop-portal" / "portals.conf");
  fs::remove_all(root);
}

}  // namespace
}  // namespace tw
