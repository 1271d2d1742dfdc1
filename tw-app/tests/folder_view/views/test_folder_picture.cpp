// Folder pictures over the folder art of large icons.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/folder_picture.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"

namespace tw {
namespace {

// Checks the picture a user chose for a folder, first its geometry on bare widgets and then its
// drawing in an open pane. The geometry test compares measured sizes and cover rectangles with
// tables. The pane test stores the picture's address as file metadata before opening, waits for
// the texture to load, and then switches to small icons, where another widget shows the picture.
TEST(FolderPicture, BoxFollowsTheIconSizeAndThePictureCoversIt) {
  // The box is 5/8 of the icon wide and half of it high, and starts 9/32 down, rounded: for 48
  // that is 30, 24 and 13.5, which becomes 14. Size 0 gives an empty box.
  struct Size {
    int icon, width, height, top;
  } sizes[] = {{0, 0, 0, 0}, {48, 30, 24, 14}, {64, 40, 32, 18}, {96, 60, 48, 27}, {256, 160, 128, 72}};
  for (const Size& s : sizes) {
    Ref<TwFolderPicture> p = Ref<TwFolderPicture>::sink(FolderPicture::create());
    FolderPicture::set_icon_size(p.get(), s.icon);
    gtk_widget_set_visible(GTK_WIDGET(p.get()), TRUE);  // hidden widgets measure nothing
    int w = 0, h = 0;
    gtk_widget_measure(GTK_WIDGET(p.get()), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &w, nullptr, nullptr);
    gtk_widget_measure(GTK_WIDGET(p.get()), GTK_ORIENTATION_VERTICAL, -1, nullptr, &h, nullptr, nullptr);
    EXPECT_EQ(w, s.width) << s.icon;
    // For a 96 pixel icon that is 27 + 48 = 75.
    EXPECT_EQ(h, s.top + s.height) << s.icon;  // the measure holds the margin
    EXPECT_EQ(gtk_widget_get_margin_top(GTK_WIDGET(p.get())), s.top) << s.icon;
  }
  // The larger of the two scales wins, so the box is filled and the excess is split evenly. 400 by
  // 200 scales by max(30/400, 24/200) = 0.12 to 48 by 24, and x is (30 - 48) / 2 = -9.
  struct Cover {
    float w, h, x, y, dw, dh;
  } covers[] = {{400, 200, -9, 0, 48, 24}, {200, 400, 0, -18, 30, 60}, {30, 24, 0, 0, 30, 24}};
  for (const Cover& c : covers) {
    graphene_rect_t r = FolderPicture::cover_rect(30, 24, c.w, c.h);
    EXPECT_NEAR(r.origin.x, c.x, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(r.origin.y, c.y, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(r.size.width, c.dw, 1e-4) << c.w << "x" << c.h;
    EXPECT_NEAR(r.size.height, c.dh, 1e-4) << c.w << "x" << c.h;
  }
  Ref<TwFolderPicture> p = Ref<TwFolderPicture>::sink(FolderPicture::create());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.get()))) << "hidden without a picture";
}

TEST(FolderPicture, LargeIconsDrawTheChosenPictureOverTheFolderArt) {
  PaneFixture f;
  mkdir((f.dir + "/holiday").c_str(), 0700);
  write_png(f.dir + "/beach.png", 64);
  Ref<GFile> folder = adopt(g_file_new_for_path((f.dir + "/holiday").c_str()));
  GError* error = nullptr;
  if (!g_file_set_attribute_string(folder.get(), kFolderPictureKey, file_uri(f.dir + "/beach.png").c_str(),
                                   G_FILE_QUERY_INFO_NONE, nullptr, &error)) {
    // Copied before the error is freed, because the skip message below still needs the text.
    std::string why = error->message;
    g_error_free(error);
    GTEST_SKIP() << "no metadata store: " << why;
  }
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  TwFileCell* cell = cell_named(grid, "holiday");
  ASSERT_NE(cell, nullptr);
  TwFolderPicture* over = file_cell::folder_picture(cell);
  ASSERT_NE(over, nullptr);
  ASSERT_TRUE(wait_until([&] { return FolderPicture::texture(over) != nullptr; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(over)));
  EXPECT_EQ(gtk_widget_get_opacity(file_cell::icon_image(cell)), 1.0) << "the folder art stays under the picture";
  // This is the widget that stands for the whole icon; at large sizes it must stay hidden, or the
  // folder art would be covered.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(file_cell::picture(cell))));
  render(f.window, f.dir + "/folder-picture.png");

  // Small icons show the picture as the whole icon.
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, 0});
  // The cell is looked up again because the change of mode may have bound the folder to another
  // one.
  ASSERT_TRUE(wait_until([&] {
    TwFileCell* c = cell_named(grid, "holiday");
    return c != nullptr && file_cell::kind(c) == CellKind::SmallIcon && gtk_widget_get_visible(GTK_WIDGET(file_cell::picture(c)));
  }));
}

}  // namespace
}  // namespace tw
