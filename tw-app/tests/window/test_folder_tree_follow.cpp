// The folder tree of a real window following the shown folder, its keys, opening rows and
// expanding a row that a drag hovers over.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {
namespace {

using FolderTreeFollow = WindowFixture;
namespace fs = std::filesystem;

using testing::uri_of;

struct Tree {
  BrowserWindow& browser;
  TwFolderTree* tree;
  std::optional<std::string> selected() const {
    const guint p = gtk_single_selection_get_selected(FolderTree::selection(tree));
    if (p == GTK_INVALID_LIST_POSITION) return std::nullopt;
    return FolderTree::address_at(tree, p);
  }
  std::optional<guint> position_of(const std::string& address) const {
    GListModel* rows = gtk_single_selection_get_model(FolderTree::selection(tree));
    for (guint p = 0; rows != nullptr && p < g_list_model_get_n_items(rows); ++p)
      if (FolderTree::address_at(tree, p) == address) return p;
    return std::nullopt;
  }
  void set_expanded(guint position, bool on) const {
    GListModel* rows = gtk_single_selection_get_model(FolderTree::selection(tree));
    auto* row = GTK_TREE_LIST_ROW(g_list_model_get_item(rows, position));
    gtk_tree_list_row_set_expanded(row, on);
    g_object_unref(row);
  }
  bool expanded(guint position) const {
    GListModel* rows = gtk_single_selection_get_model(FolderTree::selection(tree));
    auto* row = GTK_TREE_LIST_ROW(g_list_model_get_item(rows, position));
    const bool out = gtk_tree_list_row_get_expanded(row);
    g_object_unref(row);
    return out;
  }
};

fs::path make_tree() {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "t" / "a" / "deep" / "deeper");
  fs::create_directories(home / "t" / "a" / ".hid" / "inside");
  fs::create_directories(home / "t" / "b" / "x");
  fs::create_directories(home / "t" / "c" / "y");
  return home;
}

FolderTreeOptions expanding_options() {
  FolderTreeOptions options;
  options.shown = true;
  options.limit_to_home = true;
  options.expand_to_current = true;
  return options;
}

TEST_F(FolderTreeFollow, ExpandsTheWayOrOnlySelectsWhatIsListed) {
  const fs::path home = make_tree();
  BrowserWindow& browser = BrowserWindow::of(build().new_window(app_, std::nullopt));
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  FolderTreeOptions options = expanding_options();
  set_folder_tree_options(browser, options);

  const std::string deeper = uri_of(home / "t" / "a" / "deep" / "deeper");
  ASSERT_FALSE(browser.navigate_to(deeper));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == deeper; }, 10000)) << t.selected().value_or("none");

  // Every row shows the folder art at 16 px before its name.
  std::vector<GtkWidget*> pending{GTK_WIDGET(t.tree)};
  int rows = 0;
  while (!pending.empty()) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
      pending.push_back(c);
    if (!GTK_IS_TREE_EXPANDER(widget) || gtk_tree_expander_get_child(GTK_TREE_EXPANDER(widget)) == nullptr) continue;
    GtkWidget* icon = gtk_widget_get_first_child(gtk_tree_expander_get_child(GTK_TREE_EXPANDER(widget)));
    ASSERT_TRUE(TW_IS_ART_IMAGE(icon));
    EXPECT_EQ(ArtImage::art(TW_ART_IMAGE(icon)), art_code(ArtKind::PlainFolder));
    EXPECT_EQ(ArtImage::pixel_size(TW_ART_IMAGE(icon)), 16);
    ++rows;
  }
  EXPECT_GT(rows, 0);

  // A folder the filter hides leaves its nearest listed ancestor selected.
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "t" / "a" / ".hid" / "inside")));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(home / "t" / "a"); }, 10000))
      << t.selected().value_or("none");

  // Two quick changes: only the second one selects.
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "t" / "b" / "x")));
  ASSERT_FALSE(browser.navigate_to(deeper));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == deeper; }, 10000));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(t.selected(), deeper);

  // Without expanding, a folder in a collapsed branch clears the selection; a listed one is picked.
  options.expand_to_current = false;
  set_folder_tree_options(browser, options);
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "t" / "c" / "y")));
  EXPECT_FALSE(t.selected());
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "t" / "a")));
  EXPECT_EQ(t.selected(), uri_of(home / "t" / "a"));
}

// The tree reads a folder's ".hidden" itself: a listed folder stays out, and a FIFO in its place
// holds no listing, neither that folder's nor any later one.
TEST_F(FolderTreeFollow, AFoldersHiddenListIsReadWithoutWaitingOnIt) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "h" / "shown");
  fs::create_directories(home / "h" / "listed");
  fs::create_directories(home / "h" / ".dotted");
  std::ofstream(home / "h" / ".hidden") << "listed\n";
  fs::create_directories(home / "p" / "kid");
  fs::create_directories(home / "q" / "later");
  const std::string fifo = (home / "p" / ".hidden").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  BrowserWindow& browser = BrowserWindow::of(build().new_window(app_, std::nullopt));
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  set_folder_tree_options(browser, expanding_options());

  const std::string shown = uri_of(home / "h" / "shown");
  ASSERT_FALSE(browser.navigate_to(shown));
  const bool listed = testing::wait_for([&] { return t.selected() == shown; }, 10000);
  const bool narrowed = listed && testing::wait_for([&] { return !t.position_of(uri_of(home / "h" / "listed")); }, 10000);
  const bool dotted = t.position_of(uri_of(home / "h" / ".dotted")).has_value();
  bool beside_fifo = false, after_fifo = false;
  if (listed) {
    const std::string kid = uri_of(home / "p" / "kid"), later = uri_of(home / "q" / "later");
    ASSERT_FALSE(browser.navigate_to(kid));
    beside_fifo = testing::wait_for([&] { return t.selected() == kid; }, 10000);
    ASSERT_FALSE(browser.navigate_to(later));
    after_fifo = testing::wait_for([&] { return t.selected() == later; }, 10000);
  }
  // Let a reader stuck on the FIFO go before judging, so that the process can end.
  if (const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) close(writer);
  ASSERT_TRUE(listed) << t.selected().value_or("none");
  EXPECT_TRUE(narrowed) << "a folder the list names is not shown";
  EXPECT_FALSE(dotted);
  EXPECT_TRUE(beside_fifo) << "the folder holding a FIFO list was never listed";
  EXPECT_TRUE(after_fifo) << "a later folder was never listed";
}

// Shown with its key in a window that is in a subfolder, the tree opens at that folder: the
// way to it expanded, its row selected and open, right below the places with a plain line
// between them; then it follows where the window goes.
TEST_F(FolderTreeFollow, ShownWithItsKeyTheTreeOpensAtTheFolderAndFollows) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  const fs::path videos = home / "Videos", clips = videos / "Clips";
  fs::create_directories(clips / "Holiday");
  fs::create_directories(videos / "Other");
  fs::create_directories(home / "Music");
  TwBrowserWindow* window = build().new_window(app_, uri_of(clips));
  gtk_window_set_title(GTK_WINDOW(window), "tw-tree-key");
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& browser = BrowserWindow::of(window);
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-tree-key windowfocus --sync"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 5000));
  ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(t.tree)));

  ASSERT_TRUE(testing::xdotool("key --clearmodifiers F7"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(t.tree)); }, 5000));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(clips); }, 10000)) << t.selected().value_or("none");
  for (const fs::path& way : {home, videos, clips}) {
    const auto at = t.position_of(uri_of(way));
    ASSERT_TRUE(at) << way;
    EXPECT_TRUE(t.expanded(*at)) << way;
  }
  EXPECT_TRUE(testing::wait_for([&] { return t.position_of(uri_of(clips / "Holiday")).has_value(); }, 10000))
      << "the folder's own row is open";
  EXPECT_TRUE(t.position_of(uri_of(home / "Music"))) << "the folders beside the way are listed";

  // The places and the tree share the sidebar, split by one thin line.
  GtkWidget* paned = gtk_widget_get_parent(GTK_WIDGET(t.tree));
  ASSERT_TRUE(GTK_IS_PANED(paned));
  graphene_rect_t places, tree;
  ASSERT_TRUE(testing::wait_for([&] {
    return gtk_widget_compute_bounds(gtk_paned_get_start_child(GTK_PANED(paned)), paned, &places) &&
           gtk_widget_compute_bounds(GTK_WIDGET(t.tree), paned, &tree) && places.size.height > 0 && tree.size.height > 0;
  }, 5000));
  EXPECT_LE(tree.origin.y - (places.origin.y + places.size.height), 1.0f) << "the band between places and tree";

  ASSERT_FALSE(browser.navigate_to(uri_of(clips / "Holiday")));
  EXPECT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(clips / "Holiday"); }, 10000))
      << t.selected().value_or("none");
  ASSERT_FALSE(browser.navigate_to(uri_of(videos / "Other")));
  EXPECT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(videos / "Other"); }, 10000))
      << t.selected().value_or("none");
}

TEST_F(FolderTreeFollow, AShownTreeCatchesUpWithWhatChangedWhileItWasHidden) {
  const fs::path home = make_tree();
  BrowserWindow& browser = BrowserWindow::of(build().new_window(app_, std::nullopt));
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  FolderTreeOptions options = expanding_options();
  options.shown = false;
  set_folder_tree_options(browser, options);
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "t" / "b" / "x")));
  // Hidden folders are listed from now on, and the last folder shown is inside one.
  options.show_hidden = true;
  set_folder_tree_options(browser, options);
  const std::string inside = uri_of(home / "t" / "a" / ".hid" / "inside");
  ASSERT_FALSE(browser.navigate_to(inside));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);

  options.shown = true;
  set_folder_tree_options(browser, options);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(t.tree)));
  // The rows scroll inside the tree.
  GtkWidget* rows = GTK_WIDGET(FolderTree::view(t.tree));
  GtkWidget* scroller = gtk_widget_get_ancestor(rows, GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(scroller), GTK_WIDGET(t.tree));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == inside; }, 10000)) << t.selected().value_or("none");
  EXPECT_TRUE(t.position_of(uri_of(home / "t" / "a" / ".hid")).has_value());

  // Shown again after a quiet spell, the tree keeps its rows and selection.
  options.shown = false;
  set_folder_tree_options(browser, options);
  options.shown = true;
  set_folder_tree_options(browser, options);
  EXPECT_EQ(t.selected(), inside);
}

// A tree frees its rows whether or not it was ever shown.
TEST(FolderTreeLife, TheRowsGoWithTheTreeShownOrNot) {
  for (const bool shown : {false, true}) {
    GtkWidget* tree = GTK_WIDGET(g_object_ref_sink(g_object_new(TW_TYPE_FOLDER_TREE, nullptr)));
    if (shown) gtk_widget_set_visible(tree, TRUE);
    gpointer rows = FolderTree::view(TW_FOLDER_TREE(tree));
    g_object_add_weak_pointer(G_OBJECT(rows), &rows);
    g_object_unref(tree);
    EXPECT_EQ(rows, nullptr) << "shown " << shown;
    if (rows != nullptr) g_object_remove_weak_pointer(G_OBJECT(rows), &rows);
  }
}

TEST_F(FolderTreeFollow, KeysRowsAndDragHover) {
  const fs::path home = make_tree();
  BrowserWindow& browser = BrowserWindow::of(build().new_window(app_, std::nullopt));
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  FolderTreeOptions options = expanding_options();
  set_folder_tree_options(browser, options);
  const std::string folder_t = uri_of(home / "t");
  ASSERT_FALSE(browser.navigate_to(folder_t));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == folder_t; }, 10000));
  const guint at_t = *t.position_of(folder_t);

  // Right expands, Right again steps to the first child, Left goes back to the parent.
  EXPECT_FALSE(t.expanded(at_t));
  EXPECT_TRUE(FolderTree::key_pressed(t.tree, GDK_KEY_Right, GdkModifierType(0)));
  ASSERT_TRUE(testing::wait_for([&] { return t.position_of(uri_of(home / "t" / "a")).has_value(); }, 10000));
  EXPECT_TRUE(FolderTree::key_pressed(t.tree, GDK_KEY_Right, GdkModifierType(0)));
  EXPECT_EQ(t.selected(), uri_of(home / "t" / "a"));
  EXPECT_TRUE(FolderTree::key_pressed(t.tree, GDK_KEY_Left, GdkModifierType(0)));
  EXPECT_EQ(t.selected(), folder_t);
  EXPECT_TRUE(FolderTree::key_pressed(t.tree, GDK_KEY_Left, GdkModifierType(0)));
  EXPECT_FALSE(t.expanded(at_t));
  EXPECT_FALSE(FolderTree::key_pressed(t.tree, GDK_KEY_Left, GDK_CONTROL_MASK));

  // Keypad star expands everything below.
  FolderTree::key_pressed(t.tree, GDK_KEY_KP_Multiply, GdkModifierType(0));
  const std::string deeper = uri_of(home / "t" / "a" / "deep" / "deeper");
  ASSERT_TRUE(testing::wait_for([&] {
    return t.position_of(deeper).has_value() && t.position_of(uri_of(home / "t" / "c" / "y")).has_value();
  }, 10000));
  ASSERT_TRUE(t.position_of(uri_of(home / "t" / "b" / "x")).has_value());

  // The shown folder's row does not navigate again; another row does.
  FolderTree::open_row(t.tree, at_t, GdkModifierType(0));
  EXPECT_EQ(browser.current_location(), folder_t);
  const std::string b = uri_of(home / "t" / "b");
  FolderTree::open_row(t.tree, *t.position_of(b), GdkModifierType(0));
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == b; }, 5000));

  // Hover: a collapsed row expands after the delay; another row restarts it; leaving cancels.
  const guint x = *t.position_of(uri_of(home / "t" / "b" / "x"));
  const guint deep_leaf = *t.position_of(deeper);
  t.set_expanded(x, false);
  ASSERT_FALSE(t.expanded(x));
  FolderTree::drag_hover(t.tree, true, deep_leaf);
  FolderTree::drag_hover(t.tree, true, x);
  EXPECT_EQ(FolderTree::pending_hover(t.tree), x);
  FolderTree::drag_hover(t.tree, false, 0);
  EXPECT_FALSE(FolderTree::pending_hover(t.tree));
  FolderTree::drag_hover(t.tree, true, x);
  EXPECT_FALSE(t.expanded(x));
  ASSERT_TRUE(testing::wait_for([&] { return t.expanded(x); }, 5000));
  EXPECT_FALSE(FolderTree::pending_hover(t.tree));
  // An expanded row starts no wait.
  FolderTree::drag_hover(t.tree, true, x);
  EXPECT_FALSE(FolderTree::pending_hover(t.tree));
}

}  // namespace
}  // namespace tw
