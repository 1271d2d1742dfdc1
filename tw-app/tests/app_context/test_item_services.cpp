#include "tw-app/app_context/item_services.hpp"

#include <gtest/gtest.h>

#include <glib.h>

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

}  // namespace
}  // namespace tw
