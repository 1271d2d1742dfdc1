// The Gallery's folders dialog of a real window: the fixed Pictures row, adding only local
// folders once, removing, and OK writing the difference.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/gallery_locations.hpp"

namespace tw {
namespace {

using GalleryLocations = WindowFixture;
using testing::uri_of;
namespace fs = std::filesystem;

TEST_F(GalleryLocations, AddRemoveAndSave) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "Trips");
  fs::create_directories(home / "Scans");
  // A local address that is a file and not a folder, used below as one of the refused additions.
  std::ofstream(home / "photo.jpg") << "x";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));

  g_action_group_activate_action(G_ACTION_GROUP(window), "gallery-manage", nullptr);
  // The action has already opened the dialog, with no wait in between. The same call gives null
  // once the dialog is closed, as checked after confirming.
  GalleryDialog* dialog = open_gallery_dialog(browser);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(gallery_dialog_rows(*dialog).size(), 1u);
  EXPECT_TRUE(gallery_dialog_rows(*dialog)[0].fixed);
  select_gallery_row(*dialog, 0);
  EXPECT_FALSE(gallery_remove_sensitive(*dialog));

  bool done = false;
  // Adding finishes through a callback, so each call waits for it. The flag is cleared first, or
  // the wait would pass on the previous result. Duplicates and refused addresses must call back
  // too.
  auto add = [&](const std::string& address) {
    done = false;
    add_gallery_folder(*dialog, address, [&] { done = true; });
    ASSERT_TRUE(testing::wait_for([&] { return done; }, 5000));
  };
  add(uri_of(home / "Trips"));
  add(uri_of(home / "Scans"));
  add(uri_of(home / "Trips"));  // already listed
  ASSERT_EQ(gallery_dialog_rows(*dialog).size(), 3u);
  EXPECT_EQ(gallery_dialog_rows(*dialog)[1].label, "Trips");
  // The fixed row was selected before the adds and blocked removal, so the selection must have
  // moved to an added row.
  EXPECT_TRUE(gallery_remove_sensitive(*dialog));
  // One address is not local, the other is local but no folder.
  for (const std::string& refused : {std::string("smb://nas/photos"), uri_of(home / "photo.jpg")}) {
    add(refused);
    EXPECT_EQ(gallery_dialog_rows(*dialog).size(), 3u);
  }

  // Removing the middle row selects the one that moved into its place.
  select_gallery_row(*dialog, 1);
  remove_selected_gallery_folder(*dialog);
  ASSERT_EQ(gallery_dialog_rows(*dialog).size(), 2u);
  EXPECT_EQ(gallery_dialog_rows(*dialog)[1].label, "Scans");
  EXPECT_TRUE(gallery_remove_sensitive(*dialog));

  confirm_gallery_dialog(*dialog);
  EXPECT_EQ(open_gallery_dialog(browser), nullptr);
  // Only Scans is stored: the fixed row is not written, and Trips was added and removed before
  // confirming, so it leaves no trace.
  ASSERT_TRUE(testing::wait_for([&] {
    return context.preferences_copy().gallery_folders == TextList{uri_of(home / "Scans")};
  }, 5000));
}

}  // namespace
}  // namespace tw
