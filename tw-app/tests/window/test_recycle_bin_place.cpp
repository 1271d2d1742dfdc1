// The recycle bin's count in a real window: files sent to the bin reach the sidebar's row
// through the watch and one recount per burst, and a bin with items shows the full bin.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/file_ops/action_states.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"

namespace tw {
namespace {

using RecycleBinPlace = WindowFixture;
namespace fs = std::filesystem;

// Trashes real files and watches the window catch up by polling the main loop, after checking that
// GIO offers the trash: scheme at all. The window tests let the recount from opening finish and
// take the count at that point as their base, so the bin need not be empty at the start. Results
// are read in three places: the sidebar's entries, the row widget built from them, and the
// counters of recounts and of command state updates. The picture test needs no bin and builds its
// rows directly.
bool trash_supported() {
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  for (; schemes != nullptr && *schemes != nullptr; ++schemes)
    if (g_str_equal(*schemes, "trash")) return true;
  return false;
}

// Returns the text of the first entry of the bin's kind. Without such an entry it is empty, and
// the search for a number in it then fails.
std::string bin_description(TwSidebar* sidebar) {
  for (const SidebarEntry& entry : Sidebar::entries(sidebar))
    if (entry.place == SidebarPlaceKind::RecycleBin) return entry.description;
  return "";
}

// The themed icon the row's art image shows, "" when the row shows a glyph.
std::string art_icon_of(GtkWidget* row) {
  for (GtkWidget* widget : collect_descendant_widgets(row))
    if (TW_IS_ART_IMAGE(widget)) {
      const char* name = ArtImage::icon_name(TW_ART_IMAGE(widget));
      // An art image without a themed icon gives "(no name)", which keeps it apart from the empty
      // result for a row with no art image.
      return name != nullptr ? name : "(no name)";
    }
  return "";
}

TEST(RecycleBinRow, AFullBinShowsTheFullBinPicture) {
  const SidebarEntry empty = recent_section_rows(0).back();
  ASSERT_EQ(empty.place, SidebarPlaceKind::RecycleBin);
  EXPECT_EQ(empty.art, std::nullopt);
  EXPECT_EQ(empty.glyph, "Delete");
  const SidebarEntry full = recent_section_rows(2).back();
  // Asserted rather than expected, because the next lines dereference the optional.
  ASSERT_TRUE(full.art);
  // The user's icon set answers with its full bin; the program's own art is the Home-like one.
  EXPECT_EQ(art_user_icon_slot(*full.art), 19);
  // The kind sits in the low byte of the art value, so the other bits are masked off before the
  // cast. The icon slot is read from the same value.
  EXPECT_EQ(ArtKind(*full.art & 0xff), ArtKind::TintedHome);
  // A new widget has only a floating reference. With no parent to take it, the test sinks it and
  // gives it up at the end.
  GtkWidget* empty_row = g_object_ref_sink(sidebar_entry_row(empty, 16, false));
  GtkWidget* full_row = g_object_ref_sink(sidebar_entry_row(full, 16, false));
  EXPECT_EQ(art_icon_of(empty_row), "");
  EXPECT_EQ(art_icon_of(full_row), "tw-delete-20-symbolic");
  g_object_unref(empty_row);
  g_object_unref(full_row);
}

TEST_F(RecycleBinPlace, ABurstOfChangesEndsInOneCurrentCount) {
  if (!trash_supported()) GTEST_SKIP() << "no trash: support (GVfs) here";
  auto [context, window, browser] = open_browser();
  // A recount still running could change the count after start is read, and start + 3 would then
  // be wrong.
  ASSERT_TRUE(testing::wait_for([&] { return !recycle_bin_recount_running(browser); }, 10000));
  const std::uint32_t start = recycle_bin_count(browser);

  const fs::path folder = fs::path(g_get_home_dir()) / "bin-test";
  fs::create_directories(folder);
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
    // The temporary stream closes at the end of this statement, so the file is written and closed
    // before it goes to the bin.
    std::ofstream(folder / name) << name;
    GFile* file = g_file_new_for_path((folder / name).c_str());
    ASSERT_TRUE(g_file_trash(file, nullptr, nullptr));
    g_object_unref(file);
  }
  ASSERT_TRUE(testing::wait_for([&] { return recycle_bin_count(browser) == start + 3; }, 15000))
      << recycle_bin_count(browser);
  // With start at 0, the description has to contain "3".
  EXPECT_NE(bin_description(browser.parts().sidebar).find(std::to_string(start + 3)), std::string::npos) << bin_description(browser.parts().sidebar);
  // The row was replaced in place with the full bin's picture.
  TwSidebar* sidebar = browser.parts().sidebar;
  const auto& entries = Sidebar::entries(sidebar);
  const auto bin = std::ranges::find(entries, SidebarPlaceKind::RecycleBin, &SidebarEntry::place);
  ASSERT_NE(bin, entries.end());
  EXPECT_EQ(bin->art, recycle_bin_full_art());
  // An entry's position in the vector is used as its row index in the list box, so this relies on
  // one row per entry in the same order.
  GtkListBoxRow* bin_row = gtk_list_box_get_row_at_index(Sidebar::list(sidebar), int(bin - entries.begin()));
  ASSERT_NE(bin_row, nullptr);
  EXPECT_EQ(art_icon_of(GTK_WIDGET(bin_row)), "tw-delete-20-symbolic");

  // Asking again while a recount runs adds one more pass, not one per request.
  const unsigned before = recycle_bin_recounts(browser);
  refresh_recycle_bin_place(browser);
  refresh_recycle_bin_place(browser);
  refresh_recycle_bin_place(browser);
  ASSERT_TRUE(testing::wait_for([&] { return !recycle_bin_recount_running(browser); }, 10000));
  // The first request starts a pass, and the other two arrive while it runs and share a single
  // further one. From 4 recounts this gives 6, not 7.
  EXPECT_EQ(recycle_bin_recounts(browser), before + 2);
}

// A burst of changes that leaves the bin holding as many items as before (one file sent to it
// and removed from it at once) is recounted, and neither the Recycle Bin row nor the window's
// command states are touched.
TEST_F(RecycleBinPlace, ARecountThatFindsTheSameCountChangesNothing) {
  if (!trash_supported()) GTEST_SKIP() << "no trash: support (GVfs) here";
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::wait_for([&] { return !recycle_bin_recount_running(browser); }, 10000));
  const fs::path folder = fs::path(g_get_home_dir()) / "bin-same";
  fs::create_directories(folder);
  // Returns the result instead of asserting inside, since gtest's ASSERT macros only work in
  // functions that return void.
  const auto send_to_bin = [&](const char* name) {
    std::ofstream(folder / name) << name;
    GFile* file = g_file_new_for_path((folder / name).c_str());
    const bool sent = g_file_trash(file, nullptr, nullptr);
    g_object_unref(file);
    return sent;
  };
  const std::uint32_t start = recycle_bin_count(browser);
  // With kept.txt in it the bin is not empty before the burst, so gone.txt coming and going cannot
  // switch between the empty and the full picture.
  ASSERT_TRUE(send_to_bin("kept.txt"));
  ASSERT_TRUE(testing::wait_for([&] { return recycle_bin_count(browser) == start + 1; }, 15000));
  // Both have to be false: a refresh can be waiting while no recount runs yet.
  ASSERT_TRUE(testing::wait_for([&] { return !recycle_bin_refresh_pending(browser) && !recycle_bin_recount_running(browser); },
                                10000));
  // Lets late change events arrive before the two counters are read. One counted afterwards would
  // look like an effect of the burst.
  testing::wait_for([] { return false; }, 500);
  const unsigned recounts = recycle_bin_recounts(browser);
  const unsigned updates = action_state_updates(browser);
  TwSidebar* sidebar = browser.parts().sidebar;
  // Looks the row up afresh on each call, because a rebuilt row is a different widget at the same
  // place.
  const auto bin_row = [&] {
    const auto& entries = Sidebar::entries(sidebar);
    const auto bin = std::ranges::find(entries, SidebarPlaceKind::RecycleBin, &SidebarEntry::place);
    return bin == entries.end() ? nullptr : gtk_list_box_get_row_at_index(Sidebar::list(sidebar), int(bin - entries.begin()));
  };
  GtkListBoxRow* row_before = bin_row();
  // Without this, two null results would compare equal at the end and the test would pass with no
  // row at all.
  ASSERT_NE(row_before, nullptr);

  // From here until the item is deleted nothing runs the main loop, so the watch's events are
  // handled only once the bin is back to start + 1 items.
  ASSERT_TRUE(send_to_bin("gone.txt"));
  GFile* bin = g_file_new_for_uri("trash:///");
  GFileEnumerator* items = g_file_enumerate_children(bin, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_TRASH_ORIG_PATH,
                                                     G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  ASSERT_NE(items, nullptr);
  bool removed = false;
  // The enumerator returns null at the end and also on an error; in the latter case removed may
  // still be false and the assertion below stops the test.
  while (GFileInfo* info = g_file_enumerator_next_file(items, nullptr, nullptr)) {
    const char* original = g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH);
    // An item can have another name inside the bin when names clash, so it is matched by its
    // original path. That attribute may be missing, and a path must not be built from null.
    if (original != nullptr && fs::path(original).filename() == "gone.txt") {
      GFile* item = g_file_get_child(bin, g_file_info_get_name(info));
      removed = g_file_delete(item, nullptr, nullptr);
      g_object_unref(item);
    }
    g_object_unref(info);
  }
  g_object_unref(items);
  g_object_unref(bin);
  ASSERT_TRUE(removed);
  // Without the comparison of recounts the wait could end at once, before the watch has noticed
  // the burst.
  ASSERT_TRUE(testing::wait_for([&] { return recycle_bin_recounts(browser) > recounts && !recycle_bin_refresh_pending(browser) &&
                                             !recycle_bin_recount_running(browser); }, 15000));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(recycle_bin_count(browser), start + 1);
  EXPECT_EQ(action_state_updates(browser), updates);
  // Compares widget pointers, so a new row with the same text and picture would still fail.
  EXPECT_EQ(bin_row(), row_before) << "the row was built again";
}

}  // namespace
}  // namespace tw
