// The status bar counts what the active pane shows: a folder's items and its selection, and
// the drives of This PC.
#include <fstream>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"

namespace tw {
namespace {

// Opens real browser windows on a folder, the gallery, This PC and the home page, and reads back
// the status bar's texts. Each test changes what the pane shows or selects, then compares the
// count label and the selection label with the wording it expects. The window is all that the two
// readers need: they look the labels up from it on each call, so they can be polled. Counts are
// mostly awaited with wait_until, since listings finish in the main loop, while a selection made
// straight on the model is checked at once.
class StatusCounts : public PaneWindowTest {
 protected:
  static std::string count_text(TwBrowserWindow* window) {
    return gtk_label_get_text(StatusBar::counts(BrowserWindow::of(window).parts().status_bar));
  }
  // A hidden label reads as an empty string, so comparing with "" also passes when old text is
  // left in a label that is not shown.
  static std::string selection_text(TwBrowserWindow* window) {
    GtkLabel* label = StatusBar::selection(BrowserWindow::of(window).parts().status_bar);
    return gtk_widget_get_visible(GTK_WIDGET(label)) ? gtk_label_get_text(label) : "";
  }
};

TEST_F(StatusCounts, AFolderCountsItsItemsAndTheSelection) {
  const fs::path shown = folder_ / "shown";
  fs::create_directories(shown);
  std::ofstream(shown / "a.txt") << "a";
  std::ofstream(shown / "b.txt") << "bb";
  std::ofstream(shown / "c.txt") << "ccc";
  TwBrowserWindow* window = open_at(shown, 3);
  EXPECT_TRUE(wait_until([&] { return count_text(window) == "3 items"; })) << count_text(window);
  EXPECT_EQ(selection_text(window), "");

  GtkSelectionModel* selection = pane(window).model().selection();
  // Starts at position 0 and takes 2 items; TRUE drops what was selected before, so exactly items
  // 0 and 1 are selected.
  gtk_selection_model_select_range(selection, 0, 2, TRUE);
  // Files with known sizes: their total follows the count.
  EXPECT_EQ(selection_text(window).rfind("2 items selected  ", 0), 0u) << selection_text(window);
  EXPECT_GT(selection_text(window).size(), std::string("2 items selected  ").size());
  // A listing that runs long counts as loading until it ends; the count itself stays.
  EXPECT_TRUE(wait_until([&] { return count_text(window) == "3 items"; })) << count_text(window);

  // A file that appears is counted; the selection stays told.
  std::ofstream(shown / "d.txt") << "d";
  // Nothing here asks for a reload: the pane has to notice the new file by itself while the wait
  // runs.
  EXPECT_TRUE(wait_until([&] { return count_text(window) == "4 items"; })) << count_text(window);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // "begins with". The total size after it is left open.
  EXPECT_EQ(selection_text(window).rfind("2 items selected", 0), 0u) << selection_text(window);

  gtk_selection_model_unselect_all(selection);
  EXPECT_EQ(selection_text(window), "");
}

// The gallery counts as loading only while its photos are read.
TEST_F(StatusCounts, TheGalleryStopsLoadingWhenItsPhotosAreListed) {
  const fs::path photos = folder_ / "photos";
  fs::create_directories(photos);
  for (const char* name : {"a.png", "b.png"}) {
    Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2));
    // A new pixbuf's memory is not cleared, so it is filled before saving. Without an alpha
    // channel the last byte of the colour is ignored.
    gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), (photos / name).c_str(), "png", nullptr, nullptr));
  }
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(photos)}; });
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:gallery"), std::nullopt);
  // Both photos must be listed first, so that a failure of the next check concerns the status text
  // alone.
  ASSERT_TRUE(wait_until([&] { return pane(window).is_gallery_shown() && pane(window).item_count() == 2; }));
  EXPECT_TRUE(wait_until([&] { return count_text(window) == "2 items"; })) << count_text(window);
}

TEST_F(StatusCounts, ThisPcCountsItsDrivesAndTheSelectedOnes) {
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  GtkWidget* page = GTK_WIDGET(p.landing());
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Landing && this_pc_selected_tiles(page); }));
  // Reading through the optional relies on the wait above having seen a value.
  const std::uint32_t drives = this_pc_selected_tiles(page)->tile_count;
  ASSERT_GE(drives, 1u) << "the local disk at least";
  // The number of drives depends on the machine, so the text is built from the page: 1 gives "1
  // item", 3 gives "3 items".
  const std::string expected = std::to_string(drives) + (drives == 1 ? " item" : " items");
  EXPECT_TRUE(wait_until([&] { return count_text(window) == expected; })) << count_text(window);

  activate(window, "select-all");
  const std::string selected = std::to_string(drives) + (drives == 1 ? " item selected" : " items selected");
  EXPECT_TRUE(wait_until([&] { return selection_text(window) == selected; })) << selection_text(window);
  EXPECT_EQ(count_text(window), expected);
}

TEST_F(StatusCounts, TheHomePageWithoutFavouritesSaysReady) {
  std::ofstream(folder_ / "one.txt") << "1";
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  // A count must show first, so that the later "Ready" is known to replace it. Any number will do,
  // as the fixture's folder may hold more than one.txt.
  EXPECT_TRUE(wait_until([&] { return count_text(window).ends_with(" items") || count_text(window).ends_with(" item"); }))
      << count_text(window);
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return count_text(window) == "Ready"; })) << count_text(window);
  EXPECT_FALSE(gtk_widget_get_visible(StatusBar::selection_divider(w.parts().status_bar)));
}

}  // namespace
}  // namespace tw
