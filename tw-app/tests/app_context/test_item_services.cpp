#include "tw-app/app_context/item_services.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

TEST(WriteCheck, CloudAndSnapshotPlacesAreRefusedOrdinaryFoldersAllowed) {
  VersionsService versions(std::filesystem::path(g_get_user_config_dir()) / "orvalend");
  versions.remember_root("/mnt/collection");
  const std::string cloud =
      "Google Drive and OneDrive are read-only for now. Copy items to this PC to change them.";
  const std::string snapshot = VersionsError::read_only().message();
  struct Case {
    const char* address;
    std::optional<std::string> refusal;
  } cases[] = {
      {"google-drive://user@example.com/Reports", cloud},
      {"onedrive://me/Documents", cloud},
      {"/srv/share/@GMT-2024.01.01-00.00.00/report.txt", snapshot},
      {"/mnt/collection/42/snapshot/notes", snapshot},
      {"file:///mnt/collection", snapshot},
      {"/mnt/collection-other/notes", std::nullopt},
      {"/home/user/Documents", std::nullopt},
      {"file:///home/user/Documents/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(check_writable(versions, c.address), c.refusal) << c.address;
}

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

}  // namespace
}  // namespace tw
