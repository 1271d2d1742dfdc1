// Mounts that go away under panes: leaving a local drive, staying on a share or a busy drive.
#include "tw-app/window/loading/removed_folder.hpp"

#include <gtest/gtest.h>

#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

using test::spin_until;
using test::TempFolder;

struct Host : QuietLoadHost {
  bool active = true;
  std::vector<std::string> navigations;
  std::vector<std::string> recorded;
  bool is_active_pane() override { return active; }
  void navigate(const std::string& a, std::optional<std::string>) override { navigations.push_back(a); }
  void record_location(const std::string& a) override { recorded.push_back(a); }
};

class RemovedMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive.write("a.txt");
    drive.write("b.txt");
    inactive.active = false;
  }
  void load(PaneLoading& pane, Host& host) {
    const int before = host.finished;
    pane.load_location(drive.uri(), false);
    ASSERT_TRUE(spin_until([&] { return host.finished > before; }));
    ASSERT_EQ(g_list_model_get_n_items(G_LIST_MODEL(pane.store())), 2u);
  }
  TempFolder drive;
  TempFolder elsewhere;
  Host active, inactive;
  FolderModel model_a, model_b;
};

TEST_F(RemovedMountTest, LocalDriveSendsItsTabsToTheFallback) {
  PaneLoading shown(active, model_a), hidden(inactive, model_b);
  load(shown, active);
  load(hidden, inactive);
  PaneLoading* panes[] = {&shown, &hidden};
  EXPECT_EQ(handle_mount_removed(panes, {.root = drive.uri()}, elsewhere.uri()), 2u);
  EXPECT_EQ(active.navigations, std::vector<std::string>{elsewhere.uri()});
  EXPECT_EQ(inactive.recorded, std::vector<std::string>{elsewhere.uri()});
  EXPECT_EQ(hidden.address(), elsewhere.uri());
  EXPECT_EQ(hidden.state(), LoadState::Unlisted);
  EXPECT_TRUE(hidden.stored_outcome().has_value());
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(hidden.store())), 0u);
  EXPECT_EQ(hidden.watch(), nullptr);
}

TEST_F(RemovedMountTest, SharesAndBusyDrivesKeepTheirTabsDisconnected) {
  const std::string busy_root = drive.uri();
  struct Case {
    const char* what;
    RemovedMount removed;
  } cases[] = {
      {"network share", {.root = drive.uri(), .network = true}},
      {"busy drive", {.root = drive.uri(), .busy = std::span(&busy_root, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    FolderModel model;
    PaneLoading pane(host, model);
    load(pane, host);
    PaneLoading* panes[] = {&pane};
    EXPECT_EQ(handle_mount_removed(panes, c.removed, elsewhere.uri()), 1u);
    EXPECT_TRUE(host.navigations.empty());
    EXPECT_EQ(pane.address(), drive.uri());
    EXPECT_EQ(pane.state(), LoadState::Settled);
    ASSERT_FALSE(pane.stored_outcome().has_value());
    EXPECT_EQ(pane.stored_outcome().error().kind, ActionError::Kind::Message);
    EXPECT_EQ(pane.stored_outcome().error().sentence,
              "The drive or network share that holds this folder was disconnected.");
    EXPECT_EQ(pane.watch(), nullptr);
    EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(pane.store())), 0u);
    // A pane already cut off is not marked twice.
    EXPECT_EQ(handle_mount_removed(panes, c.removed, elsewhere.uri()), 0u);
  }
}

TEST_F(RemovedMountTest, PanesOutsideTheMountStay) {
  PaneLoading shown(active, model_a);
  load(shown, active);
  PaneLoading* panes[] = {&shown};
  EXPECT_EQ(handle_mount_removed(panes, {.root = elsewhere.uri()}, elsewhere.uri()), 0u);
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(shown.store())), 2u);
  EXPECT_TRUE(active.navigations.empty());
}

TEST(DisconnectFallback, FirstKnownFolderOfKindZeroWhenItExists) {
  TempFolder desktop;
  const std::string home = std::string("file://") + g_get_home_dir();
  char* uri = g_filename_to_uri(desktop.path().c_str(), nullptr, nullptr);
  const std::string desktop_uri(uri);
  g_free(uri);
  struct Known {
    std::string name;
    std::string path;
    int kind;
  };
  std::vector<Known> known = {{"Music", "/nowhere", 3}, {"Desktop", desktop.path().string(), 0}};
  EXPECT_EQ(disconnect_fallback_folder(std::span<const Known>(known)), desktop_uri);
  known[1].path = (desktop.path() / "gone").string();
  EXPECT_EQ(disconnect_fallback_folder(std::span<const Known>(known)), home);
  EXPECT_EQ(disconnect_fallback_folder(std::span<const Known>()), home);
}

}  // namespace
}  // namespace tw
