// The folder tree's rows as a screen reader reads them through the real AT-SPI bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Checks the expanded state of the tree's rows from outside the widgets: a reader script returns
// the rows as text, and the test searches that text for name and state pairs. It first waits on
// the tree's own model, so that the folders are listed before the script runs. It then finds the
// drawn arrow of one row, checks the row's layout, clicks the arrow with the real pointer and
// reads everything again. The same model lookup serves both halves.
class FolderTreeAccessibility : public WindowFixture {};

// The reader gets from each row whether it is open, before and after a click on its arrow. The
// row is the toolkit's expander: its arrow, then a box of the folder's picture and, 8 pixels on,
// its name.
TEST_F(FolderTreeAccessibility, EachRowTellsWhetherItIsOpen) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "t" / "a" / "deep");
  fs::create_directories(home / "t" / "b");
  TwBrowserWindow* window = build().new_window(app_, uri_of(home / "t" / "a"));
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  BrowserWindow& browser = BrowserWindow::of(window);
  TwFolderTree* tree = Sidebar::folder_tree(browser.parts().sidebar);
  FolderTreeOptions options;
  options.shown = true;
  options.limit_to_home = true;
  options.expand_to_current = true;
  set_folder_tree_options(browser, options);
  GListModel* rows = gtk_single_selection_get_model(FolderTree::selection(tree));
  // Returns a borrowed row, or null while the address is not listed. Callers look it up anew on
  // each poll instead of keeping the pointer.
  const auto row_of = [&](const std::string& address) -> GtkTreeListRow* {
    for (guint p = 0; rows != nullptr && p < g_list_model_get_n_items(rows); ++p)
      if (FolderTree::address_at(tree, p) == address) {
        auto* row = GTK_TREE_LIST_ROW(g_list_model_get_item(rows, p));
        g_object_unref(row);  // the model holds it
        return row;
      }
    return nullptr;
  };
  // "b" is a sibling of the current folder "a", so its row appears only once "t" has been opened
  // and listed.
  ASSERT_TRUE(testing::wait_for([&] { return row_of(uri_of(home / "t" / "b")) != nullptr; }, 10000));
  std::string read;
  // The rows reach the reader once they are drawn.
  testing::wait_for([&] {
    // The result of this wait is not checked: on a timeout the last text read stays in `read`, and
    // the expectations below fail and print it.
    read = testing::read_through_atspi("tw-app/tests/window/atspi_tree_rows.py", 60000);
    return read.find("\tb\tcollapsed\n") != std::string::npos;
  }, 15000);
  // The tabs on both sides make the name match whole: "\ta\tcollapsed" is not found in a row named
  // "data".
  EXPECT_NE(read.find("\tt\texpanded\n"), std::string::npos) << read;
  EXPECT_NE(read.find("\ta\tcollapsed\n"), std::string::npos) << read;
  EXPECT_NE(read.find("\tb\tcollapsed\n"), std::string::npos) << read;

  // The arrow at the start of the row of "a", once that row is laid out.
  GtkWidget* arrow = nullptr;
  GtkWidget* box = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    std::vector<GtkWidget*> widgets{GTK_WIDGET(FolderTree::view(tree))};
    // Walks by index and rereads the size, because the loop appends children to the vector it is
    // going through, which may move its storage.
    for (std::size_t i = 0; i < widgets.size(); ++i)
      for (GtkWidget* c = gtk_widget_get_first_child(widgets[i]); c != nullptr; c = gtk_widget_get_next_sibling(c))
        widgets.push_back(c);
    GtkTreeListRow* a = row_of(uri_of(home / "t" / "a"));
    for (GtkWidget* w : widgets)
      if (GTK_IS_TREE_EXPANDER(w) && a != nullptr && gtk_tree_expander_get_list_row(GTK_TREE_EXPANDER(w)) == a) {
        box = gtk_tree_expander_get_child(GTK_TREE_EXPANDER(w));
        for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
          if (std::string_view(gtk_widget_get_css_name(c)) == "expander") arrow = c;
      }
    // A width above zero means the widget has been allocated; before that, the bounds and the
    // click point below would mean nothing.
    return arrow != nullptr && gtk_widget_get_width(arrow) > 0 && box != nullptr && gtk_widget_get_width(box) > 0;
  }, 5000)) << "the row draws no arrow";
  ASSERT_TRUE(GTK_IS_BOX(box));
  GtkWidget* art = gtk_widget_get_first_child(box);
  GtkWidget* name = gtk_widget_get_last_child(box);
  // First and last child being direct neighbours proves that the box holds exactly these two.
  ASSERT_TRUE(art != nullptr && name != nullptr && gtk_widget_get_next_sibling(art) == name);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(art), "TwArtImage");
  ASSERT_TRUE(GTK_IS_LABEL(name));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(name)), "a");
  graphene_rect_t arrow_at{}, art_at{}, name_at{};
  // All three bounds are in the box's coordinates, so they compare directly: a picture spanning 0
  // to 16 needs the name at 24.
  ASSERT_TRUE(gtk_widget_compute_bounds(arrow, box, &arrow_at));
  ASSERT_TRUE(gtk_widget_compute_bounds(art, box, &art_at));
  ASSERT_TRUE(gtk_widget_compute_bounds(name, box, &name_at));
  EXPECT_LE(arrow_at.origin.x + arrow_at.size.width, art_at.origin.x) << "the arrow comes first";
  EXPECT_EQ(name_at.origin.x - (art_at.origin.x + art_at.size.width), 8) << "the name stands 8 pixels from the picture";
  ASSERT_TRUE(testing::pointer_to(arrow, gtk_widget_get_width(arrow) / 2.0, gtk_widget_get_height(arrow) / 2.0));
  ASSERT_TRUE(testing::xdotool("click 1"));
  ASSERT_TRUE(testing::wait_for([&] { return row_of(uri_of(home / "t" / "a" / "deep")) != nullptr; }, 10000));
  // The condition never holds, so this is a plain pause before the second reading.
  testing::wait_for([] { return false; }, 300);
  const std::string after = testing::read_through_atspi("tw-app/tests/window/atspi_tree_rows.py", 60000);
  EXPECT_NE(after.find("\ta\texpanded\n"), std::string::npos) << after;
  // "deep" was created without subfolders, yet its row is expected to read as collapsed.
  EXPECT_NE(after.find("\tdeep\tcollapsed\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\tb\tcollapsed\n"), std::string::npos) << after;
}

}  // namespace
}  // namespace tw
