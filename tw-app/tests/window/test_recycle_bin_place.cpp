// The recycle bin's count in a real window: files sent to the bin reach the sidebar's row
// through the watch and one recount per burst.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {
namespace {

using RecycleBinPlace = WindowFixture;
namespace fs = std::filesystem;

bool trash_supported() {
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  for (; schemes != nullptr && *schemes != nullptr; ++schemes)
    if (g_str_equal(*schemes, "trash")) return true;
  return false;
}

std::string bin_description(TwSidebar* sidebar) {
  for (const SidebarEntry& entry : Sidebar::entries(sidebar))
    if (entry.place == SidebarPlaceKind::RecycleBin) return entry.description;
  return "";
}

TEST_F(RecycleBinPlace, ABurstOfChangesEndsInOneCurrentCount) {
  if (!trash_supported()) GTEST_SKIP() << "no trash: support (GVfs) here";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::wait_for([&] { return !recycle_bin_recount_running(browser); }, 10000));
  const std::uint32_t start = recycle_bin_count(browser);

  const fs::path folder = fs::path(g_get_home_dir()) / "bin-test";
  fs::create_directories(folder);
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
    std::ofstream(folder / name) << name;
    GFile* file = g_file_new_for_path((folder / name).c_str());
    ASSERT_TRUE(g_file_trash(file, nullptr, nullptr));
    g_object_unref(file);
  }
  ASSERT_TRUE(testing::wait_for([&] { return recycle_bin_count(browser) == start + 3; }, 15000))
      << recycle_bin_count(browser);
  EXPECT_NE(bin_description(browser.parts().sidebar).find(std::to_string(start + 3)), std::string::npos) << bin_description(browser.parts().sidebar);

  // Asking again while a recount runs adds one more pass, not one per request.
  const unsigned before = recycle_bin_recounts(browser);
  refresh_recycle_bin_place(browser);
  refresh_recycle_bin_place(browser);
  refresh_recycle_bin_place(browser);
  ASSERT_TRUE(testing::wait_for([&] { return !recycle_bin_recount_running(browser); }, 10000));
  EXPECT_EQ(recycle_bin_recounts(browser), before + 2);
}

}  // namespace
}  // namespace tw
