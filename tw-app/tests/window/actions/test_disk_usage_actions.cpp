// The disk-usage actions of a browser window: the window they open for a location, refused
// locations, and an item moved to the Recycle Bin through the owner's Delete command.
#include "tw-app/disk_usage/window.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {
namespace {

// Drives the analyser through the browser window's action group and finds the resulting window by
// searching GTK's toplevels, since activating an action returns nothing. The test runs in one
// order: a refused address, a real scan, a removal inside the analyser, then destruction of the
// browser window.
class DiskUsageActions : public ActionHandlers {
 protected:
  static std::string uri(const fs::path& path) {
    GLibPtr<char> text{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
    return text.get();
  }
  static TwDiskUsageWindow* disk_usage_window() {
    // GTK owns this list, so it is not released here. Each item fetched from it carries a new
    // reference, which the Ref drops; the returned pointer is therefore borrowed and lasts only
    // while the window does.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto window = Ref<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (TW_IS_DISK_USAGE_WINDOW(window.get())) return TW_DISK_USAGE_WINDOW(window.get());
    }
    return nullptr;
  }
};

TEST_F(DiskUsageActions, AnalyseAFolderAndRecycleOneOfItsItems) {
  fs::create_directories(folder_ / "du" / "inside");
  std::ofstream(folder_ / "du" / "inside" / "big") << std::string(4000, 'b');
  std::ofstream(folder_ / "du" / "small") << "s";
  TwBrowserWindow* window = open([](Preferences& p) {
    p.disk_usage_analyzer = true;
    p.confirm_trash = false;
  });
  GActionGroup* actions = G_ACTION_GROUP(window);
  g_action_group_activate_action(actions, "analyze-disk-usage-of", g_variant_new_string("smb://server/"));
  EXPECT_EQ(disk_usage_window(), nullptr) << "a whole server is not analysed";

  g_action_group_activate_action(actions, "analyze-disk-usage-of", g_variant_new_string(uri(folder_ / "du").c_str()));
  TwDiskUsageWindow* du = disk_usage_window();
  ASSERT_NE(du, nullptr);
  DiskUsageWindow& state = DiskUsageWindow::of(du);
  ASSERT_TRUE(wait_until([&] { return !state.scanning(); }));
  // The two entries are "inside" and "small"; "big" lies one level deeper and is not counted, so
  // removing "inside" must leave 1.
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(state.list_store())), 2u);

  const std::string inside = uri(folder_ / "du" / "inside");
  gtk_widget_activate_action(GTK_WIDGET(du), "win.trash-folder", "s", inside.c_str());
  ASSERT_TRUE(wait_until([&] { return g_list_model_get_n_items(G_LIST_MODEL(state.list_store())) == 1u; }));
  EXPECT_FALSE(fs::exists(folder_ / "du" / "inside"));
  EXPECT_EQ(state.scan_generation(), 1u) << "the tree is edited, not scanned again";
  // The row can vanish before the operation has ended, so the owner is destroyed only once nothing
  // is running.
  ASSERT_TRUE(wait_until([&] { return !BrowserWindow::of(window).file_operations_running(); }));

  gtk_window_destroy(GTK_WINDOW(window));
  EXPECT_TRUE(wait_until([&] { return disk_usage_window() == nullptr; })) << "it closes with its owner";
}

}  // namespace
}  // namespace tw
