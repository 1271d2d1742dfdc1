// What a cell's icon shows in a real window: a folder's contents only on the plain folder art,
// and thumbnails asked for items in the Recycle Bin while previews stay off network places.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/folder_contents.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace tw {
namespace {

// The picture trace is opened once in a process: it is named before any test binds a cell.
const bool kTraced = g_setenv("TW_THUMBNAIL_TRACE", (std::string(g_get_home_dir()) + "/.picture-trace").c_str(), FALSE);

class CellPreviews : public PaneWindowTest {
 protected:
  // The cell that shows the named item in the window's pane, if one is made.
  static TwFileCell* cell_named(TwBrowserWindow* window, const std::string& name) {
    FolderPane& p = pane(window);
    for (guint i = 0; i < p.item_count(); ++i)
      if (p.entry_at(i)->name == name)
        if (GtkWidget* cell = FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane)->cell_at_position(i);
            cell != nullptr && TW_IS_FILE_CELL(cell))
          return TW_FILE_CELL(cell);
    return nullptr;
  }
  static bool shows_contents(TwFileCell* cell) {
    TwFolderContents* contents = cell != nullptr ? file_cell::folder_contents_if_made(cell) : nullptr;
    return contents != nullptr && gtk_widget_get_visible(GTK_WIDGET(contents));
  }
  // The picture pipeline's events so far.
  static std::string trace() {
    const char* path = g_getenv("TW_THUMBNAIL_TRACE");
    std::ifstream in(path != nullptr ? path : "");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  static void settle(int ms) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  }
};

// In large icons and in tiles, a plain folder shows the text file it holds; Documents, a known
// folder holding the same, keeps its own art.
TEST_F(CellPreviews, OnlyThePlainFolderArtShowsTheFoldersContents) {
  const fs::path home = g_get_home_dir();
  for (const char* folder : {"Documents", "Stuff"}) {
    fs::create_directories(home / folder);
    std::ofstream(home / folder / "notes.txt") << "n";
  }
  std::size_t items = 0;
  for (const auto& e : fs::directory_iterator(home))
    if (!e.path().filename().string().starts_with(".")) ++items;
  TwBrowserWindow* window = open_at(home, guint(items));
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  for (const char* view : {"large", "tiles"}) {
    SCOPED_TRACE(view);
    activate(window, "view", g_variant_new_string(view));
    ASSERT_TRUE(wait_until([&] { return shows_contents(cell_named(window, "Stuff")); })) << "the plain folder shows none";
    settle(300);
    TwFileCell* documents = cell_named(window, "Documents");
    ASSERT_NE(documents, nullptr);
    EXPECT_FALSE(shows_contents(documents));
    EXPECT_EQ(gtk_widget_get_opacity(file_cell::icon_image(documents)), 1.0) << "the known folder's art is hidden";
  }
}

// With previews of network places off, a picture in the Recycle Bin still asks for its
// thumbnail, as the picture trace shows: the Recycle Bin is no network place.
TEST_F(CellPreviews, RecycleBinItemsAskForThumbnailsWithRemotePreviewsOff) {
  preferences_ = [](Preferences& p) { p.view_options.remote_previews = false; };
  const fs::path photo = folder_ / "trashed-photo.png";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, photo.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  GFile* file = g_file_new_for_path(photo.c_str());
  GError* error = nullptr;
  const bool trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (!trashed) {
    const std::string why = error != nullptr ? error->message : "";
    g_clear_error(&error);
    GTEST_SKIP() << "no Recycle Bin here: " << why;
  }
  TwBrowserWindow* window = open();
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("trash:///"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return cell_named(window, "trashed-photo.png") != nullptr; }));
  activate(window, "view", g_variant_new_string("large"));
  EXPECT_TRUE(wait_until([&] { return trace().find(" bind trash:///trashed-photo.png\n") != std::string::npos; }))
      << trace();
}

}  // namespace
}  // namespace tw
