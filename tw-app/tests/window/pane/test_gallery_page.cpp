// The gallery page of a pane: the icon modes show the gallery while the pane shows the gallery
// location, at one of four tile sizes.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"

namespace tw {
namespace {

TEST(GalleryTileSize, SnapsToTheNearestNamedSizeTheLargerWinningATie) {
  struct Case {
    std::uint8_t icon_size;
    GalleryTileSize expected;
  };
  const Case cases[] = {
      {0, {0, 100}}, {1, {0, 100}},  {3, {5, 160}},   {5, {5, 160}},  {7, {5, 160}},
      {8, {9, 240}}, {10, {9, 240}}, {12, {13, 320}}, {13, {13, 320}},
  };
  for (const Case& c : cases) EXPECT_EQ(gallery_tile_size(c.icon_size), c.expected) << int(c.icon_size);
}

class GalleryPage : public PaneWindowTest {};

TEST_F(GalleryPage, IconModesShowTheGalleryOnlyWhileTheGalleryLocationIsShown) {
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(folder_ / name) << "x";
  TwBrowserWindow* window = open_at(folder_, 2);
  FolderPane& p = pane(window);
  TwFolderPane* widget = BrowserWindow::of(window).parts().folder_pane;
  EXPECT_FALSE(p.is_gallery_shown());

  p.set_gallery_location(true);
  ASSERT_TRUE(p.is_gallery_shown());
  EXPECT_EQ(p.grid_mode(), (GridMode{GridMode::Kind::Icons, 5}));
  EXPECT_EQ(FolderPaneWidget::shown_selection(widget), p.model().selection());
  EXPECT_EQ(p.items_view(), p.gallery()->canvas());
  EXPECT_EQ(p.scroll_adjustment(), gtk_scrolled_window_get_vadjustment(p.gallery()->scroller()));

  // 32 pixels is as near medium as small: medium wins. Details gives medium tiles too.
  FolderPaneWidget::apply_view_mode(widget, GridMode{GridMode::Kind::Icons, 3});
  EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{5, 160}));
  FolderPaneWidget::apply_view_mode(widget, GridMode{GridMode::Kind::Icons, 12});
  EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{13, 320}));
  FolderPaneWidget::apply_view_mode(widget, std::nullopt);
  EXPECT_TRUE(p.is_gallery_shown());
  EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{5, 160}));

  // Another folder leaves the gallery: the model goes back to an ordinary view.
  p.set_gallery_location(false);
  EXPECT_FALSE(p.is_gallery_shown());
  EXPECT_EQ(p.gallery()->model(), nullptr);
  EXPECT_EQ(FolderPaneWidget::shown_selection(widget), p.model().selection());

  p.load_location("tw:gallery", false, false);
  EXPECT_TRUE(p.gallery_location());
  p.load_location(uri_of(folder_), false, false);
  EXPECT_FALSE(p.gallery_location());
}

}  // namespace
}  // namespace tw
