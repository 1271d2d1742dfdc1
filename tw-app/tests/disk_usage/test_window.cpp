// The disk-usage window on real folders: a scan shown as crumbs, totals and rows, going down and
// up, a rescan returning to the folder shown, one window per location, refused item commands,
// and the tree edits after an item went to the recycle bin.
#include <gtest/gtest.h>
#include <functional>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/disk_usage/window.hpp"
#include "tw-app/theme/skin.hpp"

// gtk_init has to come before the first test, because the tests create widgets and the fixture
// asks for the default display. GoogleTest takes its own flags out of the arguments first.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

namespace fs = std::filesystem;

// The path must be absolute: for a relative one g_filename_to_uri gives null, which cannot become
// a string. Names are percent-escaped, so expected values are built through here and not by
// joining text.
std::string uri_of(const fs::path& path) {
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  return uri.get();
}

// Only the part of the uri after its last slash is kept, as the name; the uri itself is not
// stored. A node's address therefore has to follow from the names above it and from an own_uri set
// by the caller, as sample_tree does on the root.
SizeNode node(SizeNodeKind kind, std::string uri, std::uint64_t size, std::uint64_t count,
              std::vector<SizeNode> children = {}) {
  // item_count of a folder is what lies below it, without the folder itself, while a file or a
  // folded group passes the number of files it stands for. The caller must keep sizes and counts
  // consistent, since nothing is summed here.
  SizeNode out;
  out.kind = kind;
  out.name = uri.substr(uri.rfind('/') + 1);
  out.size = size;
  out.item_count = count;
  out.children = std::move(children);
  return out;
}

SizeTree sample_tree() {
  SizeTree tree;
  // The numbers add up by hand: sizes 40 + 15 + 5 + 0 = 60, and items a (1) with its 3 below, ab,
  // c and one folded file = 7. The names a, ab and c are chosen so that one is a text prefix of
  // another.
  tree.root = node(SizeNodeKind::Folder, "file:///r", 60, 7,
                   {node(SizeNodeKind::Folder, "file:///r/a", 40, 3,
                         {node(SizeNodeKind::File, "file:///r/a/x", 30, 1),
                          node(SizeNodeKind::Folder, "file:///r/a/sub", 10, 1,
                               {node(SizeNodeKind::File, "file:///r/a/sub/y", 10, 1)})}),
                    node(SizeNodeKind::File, "file:///r/ab", 15, 1), node(SizeNodeKind::File, "file:///r/c", 5, 1),
                    node(SizeNodeKind::SmallerFiles, "", 0, 1)});
  tree.root.children[3].name.clear();
  // Only the root keeps an address; those of the other nodes are derived from it and the names on
  // the way down.
  tree.root.own_uri = SizeNodeAddress("file:///r");
  return tree;
}

TEST(DiskUsageTree, PathsOfLocations) {
  const SizeTree tree = sample_tree();
  struct Case {
    const char* location;
    std::optional<TreemapPath> path;
  };
  // A path lists child indexes from the root, so y is child 0 of sub, which is child 1 of a, which
  // is child 0 of the root: {0, 1, 0}. An empty path means the root itself, unlike nullopt, which
  // means not found. The ab and abc cases check that names match as whole segments and not as
  // prefixes.
  const std::vector<Case> cases = {
      {"file:///r", TreemapPath{}},         {"file:///r/a", TreemapPath{0}},
      {"file:///r/a/sub/y", TreemapPath{0, 1, 0}}, {"file:///r/ab", TreemapPath{1}},
      {"file:///r/a/none", std::nullopt},   {"file:///r/abc", std::nullopt},
      {"file:///r/ab/x", std::nullopt} /* a file is not entered */, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(size_tree_path_of(tree, c.location), c.path) << c.location;
  // A node whose address does not follow from its name is found by the address it keeps.
  SizeTree odd = sample_tree();
  // %61 is the escaped form of the letter a, so both texts mean the same folder, but the lookup
  // compares text. The kept address replaces the derived one for this node and for everything
  // below it, which is why the plain spelling no longer finds y.
  odd.root.children[0].own_uri = SizeNodeAddress("file:///r/%61");
  EXPECT_EQ(size_tree_path_of(odd, "file:///r/%61/sub/y"), (TreemapPath{0, 1, 0}));
  EXPECT_EQ(size_tree_path_of(odd, "file:///r/a/sub/y"), std::nullopt);
  EXPECT_EQ(size_node_uri(odd.root, TreemapPath{0, 1}), "file:///r/%61/sub");
}

TEST(DiskUsageTree, RemovingANodeFixesSizesCountsAndTheShownPath) {
  SizeTree tree = sample_tree();
  // Removing sub takes 10 from the size of every ancestor, and 2 from the counts: y, which is
  // sub's own item_count, plus sub itself. So the root goes from 7 to 5 and a from 3 to 1.
  size_tree_remove_node(tree, {0, 1});
  EXPECT_EQ(tree.root.size, 50u);
  EXPECT_EQ(tree.root.item_count, 5u) << "the folder counts itself";
  EXPECT_EQ(tree.root.children[0].size, 30u);
  EXPECT_EQ(tree.root.children[0].item_count, 1u);
  EXPECT_EQ(tree.root.children[0].children.size(), 1u);
  // With ab gone, c slides from index 2 to 1. Any path held across a removal can thus point at the
  // wrong node, which is what shown_path_after_removal corrects.
  size_tree_remove_node(tree, {1});
  EXPECT_EQ(size_node_uri(tree.root, TreemapPath{1}), "file:///r/c") << "later siblings move up";

  struct Case {
    TreemapPath shown, removed, after;
  };
  // Each row reads shown, removed, expected. If the removed path is the shown one or leads to it,
  // its parent is shown. If the shown path runs through a later sibling of the removed node, its
  // index at that depth drops by one. Otherwise it stays as it is; {2, 4} against {1, 3} has a
  // larger last index but another parent.
  const std::vector<Case> cases = {
      {{0, 1}, {0, 1}, {0}},       // the shown folder went
      {{0, 1, 2}, {0, 1}, {0}},    // a folder inside it
      {{0}, {0, 1}, {0}},          // shallower: unchanged
      {{3, 2}, {1}, {2, 2}},       // a sibling before it went
      {{1, 2}, {3}, {1, 2}},       // a sibling after it
      {{2, 4}, {1, 3}, {2, 4}},    // another branch
      {{1, 4}, {1, 3}, {1, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_path_after_removal(c.shown, c.removed), c.after);
}

TEST(DiskUsageList, RowsAndRowNames) {
  const SizeTree tree = sample_tree();
  const auto rows = usage_rows(tree.root);
  // There is a row for each child of the folder given, and the row's index is the child's place in
  // it, so a row can be turned back into a path. Shares are relative to that folder: 15 of 60 is
  // 25%.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].name, "ab");
  EXPECT_EQ(rows[1].index, 1u);
  EXPECT_EQ(rows[1].share_text, "25%");
  EXPECT_DOUBLE_EQ(rows[0].share, 40.0 / 60);
  // The folded group has an empty name, so its row text is made from its item count, here in the
  // singular.
  EXPECT_EQ(rows[3].name, "1 smaller file");
  EXPECT_EQ(rows[3].share_text, "0%");
  // A folder whose total is 0 would give 0 / 0; the share must come out as 0 and not as NaN.
  SizeNode empty = node(SizeNodeKind::Folder, "file:///e", 0, 1, {node(SizeNodeKind::File, "file:///e/z", 0, 1)});
  EXPECT_EQ(usage_rows(empty)[0].share, 0.0);

  struct Case {
    const char* name;
    std::optional<std::uint64_t> index;
  };
  // The index is read from the widget name, and the whole rest after the prefix must be a number.
  // A leading plus is accepted, a minus is not, and twenty nines do not fit in 64 bits, so they
  // give nullopt and not a wrapped index.
  const std::vector<Case> cases = {
      {"disk-usage-row-0", 0},      {"disk-usage-row-+12", 12}, {"disk-usage-row-", std::nullopt},
      {"disk-usage-row-1x", std::nullopt}, {"disk-usage-row--1", std::nullopt},
      {"disk-usage-row-99999999999999999999", std::nullopt}, {"other-3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(usage_row_index_of_name(c.name), c.index) << c.name;
}

// Gives each test its own temporary folder, an owner window that records the commands reaching it,
// and helpers that drive the main loop by hand. A test normally calls open(), which returns after
// the scan, and then checks the widgets directly.
class DiskUsageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_ = Skin::with_providers(gdk_display_get_default());
    gchar* dir = g_dir_make_tmp("tw-du-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
    // The file contents make 3000 + 1000 + 500 = 4500 bytes in 5 items: two folders and three
    // files. Children are listed largest first, so music (4000) is {0}, notes.txt is {1} and
    // music/live is {0, 1}. The paths in the tests rest on these sizes.
    fs::create_directories(root_ / "music" / "live");
    std::ofstream(root_ / "music" / "a.ogg") << std::string(3000, 'a');
    std::ofstream(root_ / "music" / "live" / "b.ogg") << std::string(1000, 'b');
    std::ofstream(root_ / "notes.txt") << std::string(500, 'n');
    // An application window is also an action map, so actions added to it are its "win." actions,
    // the ones the disk-usage window hands commands on to.
    owner_ = GTK_WINDOW(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
    for (const char* id : {"open-tab", "open-file-location-of", "properties-of"}) {
      GSimpleAction* action = g_simple_action_new(id, G_VARIANT_TYPE_STRING);
      // Each activation is recorded as the action's name, a space and the location. id is captured
      // as a pointer, which outlives the loop because it points to a string literal.
      connect(action, "activate", [this, id](GSimpleAction*, GVariant* p) {
        commands_.push_back(std::string(id) + " " + g_variant_get_string(p, nullptr));
      }).release();
      g_action_map_add_action(G_ACTION_MAP(owner_), G_ACTION(action));
      // The action map holds its own reference, so the one from g_simple_action_new is given back
      // here.
      g_object_unref(action);
    }
  }
  void TearDown() override {
    // A test that destroys the owner itself must set owner_ to null, or it would be destroyed
    // twice. The window goes before the folder is deleted.
    if (owner_ != nullptr) gtk_window_destroy(owner_);
    fs::remove_all(root_);
  }
  // Runs the main loop without blocking, so the 20-second limit holds even when no event arrives.
  // The condition is evaluated once more after the loop, so it must bear being called repeatedly,
  // and one that comes true on the last turn still counts.
  bool spin_until(const std::function<bool()>& done) {
    const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  // Opens the window with a recording trash command and waits for the scan to end. The reference
  // belongs to the GTK window and is valid only until that window is destroyed. A scan that takes
  // too long fails the test but still returns the window.
  DiskUsageWindow& open(const std::string& location) {
    DiskUsageOwner owner;
    owner.window = owner_;
    owner.trash = [this](const std::string& location, std::function<void()> done) {
      trashed_.push_back(location);
      // The item is really deleted from the temporary folder, so the disk agrees with the tree
      // once the window has edited it.
      fs::remove_all(fs::path(g_filename_from_uri(location.c_str(), nullptr, nullptr)));
      // done is called inside the trash call, so the tree edit has happened by the time the action
      // returns and the test can check it without running the main loop.
      done();
    };
    window_ = DiskUsageWindow::open(std::move(owner), location);
    DiskUsageWindow& w = DiskUsageWindow::of(window_);
    EXPECT_TRUE(spin_until([&] { return !w.scanning(); }));
    return w;
  }
  // Only the buttons in the box are crumbs; other children are skipped. The order is that of the
  // box, from the root to the folder shown.
  std::vector<std::string> crumbs(DiskUsageWindow& w) {
    std::vector<std::string> out;
    for (GtkWidget* c = gtk_widget_get_first_child(w.crumb_box()); c; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_BUTTON(c)) out.push_back(gtk_button_get_label(GTK_BUTTON(c)));
    return out;
  }
  std::string text(GtkLabel* label) { return gtk_label_get_text(label); }
  // Counts the rows of the list's own store and not the tree's children, so it also shows when the
  // list was emptied for a scan.
  guint rows(DiskUsageWindow& w) { return g_list_model_get_n_items(G_LIST_MODEL(w.list_store())); }

  Ref<TwSkin> skin_;
  fs::path root_;
  GtkWindow* owner_ = nullptr;
  // The window from the latest open; it is not owned here and is not reset when a test destroys
  // the window.
  TwDiskUsageWindow* window_ = nullptr;
  std::vector<std::string> commands_, trashed_;
};

TEST_F(DiskUsageWindowTest, ShowsTheScanGoesDownAndUpAndRescansIntoTheSameFolder) {
  DiskUsageWindow& w = open(uri_of(root_));
  const std::string name = root_.filename().string();
  // 4500 / 1024 = 4.394, shown with two decimals, and the five items leave out the scanned folder
  // itself. The space before the unit is a no-break space, so a plain one would not match.
  EXPECT_EQ(text(w.total_label()), "4.39\u00a0KB \u00b7 5 items");
  EXPECT_EQ(text(w.status_label()), "");
  EXPECT_EQ(crumbs(w), (std::vector<std::string>{name}));
  EXPECT_EQ(rows(w), 2u);
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(window_)), "Disk usage of " + name);
  EXPECT_FALSE(gtk_widget_get_sensitive(w.up_button()));
  EXPECT_TRUE(gtk_widget_get_visible(w.rescan_button()));
  EXPECT_FALSE(gtk_widget_get_visible(w.cancel_button()));

  w.enter({1});  // a file only selects
  EXPECT_TRUE(w.shown_path().empty());
  // The selection index equals the child index because rows and children share one order. List and
  // map must agree on the selected item.
  EXPECT_EQ(gtk_single_selection_get_selected(w.selection()), 1u);
  EXPECT_EQ(TreemapView::of(w.treemap()).selected_path(), (TreemapPath{1}));
  w.enter({0});
  EXPECT_EQ(w.shown_path(), (TreemapPath{0}));
  EXPECT_EQ(crumbs(w), (std::vector<std::string>{name, "music"}));
  EXPECT_TRUE(gtk_widget_get_sensitive(w.up_button()));
  w.enter({1});  // music/live, after the larger a.ogg
  EXPECT_EQ(crumbs(w), (std::vector<std::string>{name, "music", "live"}));
  EXPECT_EQ(text(w.title_label()), "Disk usage of live");

  // Rescans while music/live is shown. The old rows go at once, before the main loop runs, so the
  // list never shows stale items under the scanning note.
  w.start_scan();
  EXPECT_TRUE(w.scanning());
  EXPECT_EQ(text(w.status_label()), "Scanning\u2026");
  EXPECT_EQ(rows(w), 0u);
  ASSERT_TRUE(spin_until([&] { return !w.scanning(); }));
  EXPECT_EQ(w.shown_path(), (TreemapPath{0, 1})) << "the rescan returns to the folder shown";

  // music still exists, yet the window falls back to the root and not to the nearest folder left.
  fs::remove_all(root_ / "music" / "live");
  w.start_scan();
  ASSERT_TRUE(spin_until([&] { return !w.scanning(); }));
  EXPECT_TRUE(w.shown_path().empty()) << "a folder gone since shows the root";
  // Going up from the root changes nothing.
  w.go_up();
  EXPECT_TRUE(w.shown_path().empty());

  // One window per location text; another text of the same folder gets its own.
  EXPECT_EQ(DiskUsageWindow::open({owner_, {}, {}}, uri_of(root_)), window_);
  // The three scans are the one from open and the two start_scan calls; opening the same location
  // again only returned the existing window.
  EXPECT_EQ(w.scan_generation(), 3u) << "no second scan";
  // The slash at the end makes a different text for the same folder, so the lookup by text misses
  // the first window.
  TwDiskUsageWindow* other = DiskUsageWindow::open({owner_, {}, {}}, uri_of(root_) + "/");
  EXPECT_NE(other, window_);
  gtk_window_destroy(GTK_WINDOW(other));
}

// The list stands off the window's edge as the map does, and its column titles stand in from
// the list's edges in line with the rows under them.
TEST_F(DiskUsageWindowTest, TheListAndItsTitlesStandOffTheWindowsEdge) {
  DiskUsageWindow& w = open(uri_of(root_));
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* list = GTK_WIDGET(w.column_view());
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(list) && gtk_widget_get_width(list) > 0; }));
  // A width above zero only tells that a first layout took place. A fifth of a second more lets
  // sizes settle before positions are measured.
  const gint64 settle = g_get_monotonic_time() + G_USEC_PER_SEC / 5;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
  // Gives the bounds in the window's coordinates, so widgets from different parents can be
  // compared directly.
  auto bounds = [&](GtkWidget* widget) {
    graphene_rect_t r{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(window_), &r));
    return r;
  };
  // The labels of the column titles, in order.
  std::vector<GtkWidget*> titles;
  // The title widget's class is private to GTK and has no cast macro, hence the lookup by type
  // name. Labels in the rows have no such ancestor and are left out. A std::function is used
  // because the walk calls itself.
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
    if (GTK_IS_LABEL(at) && gtk_widget_get_mapped(at) &&
        gtk_widget_get_ancestor(at, g_type_from_name("GtkColumnViewTitle")) != nullptr)
      titles.push_back(at);
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(list);
  // Two titles are needed for the first and the last to be different widgets.
  ASSERT_GE(titles.size(), 2u);
  const graphene_rect_t room = bounds(GTK_WIDGET(w.paned())), shown = bounds(list);
  EXPECT_GE(shown.origin.x - room.origin.x, 8.f) << "the list against the window's edge";
  EXPECT_GE(bounds(titles.front()).origin.x - shown.origin.x, 8.f) << gtk_label_get_text(GTK_LABEL(titles.front()));
  const graphene_rect_t last = bounds(titles.back());
  // Compares right edges: for a list at x 12 and 400 wide, ending at 412, the last title may reach
  // 404 at most.
  EXPECT_GE(shown.origin.x + shown.size.width - (last.origin.x + last.size.width), 8.f)
      << gtk_label_get_text(GTK_LABEL(titles.back())) << " against the list's end";
}

// The item menu opens for folders and files, never for the folded smaller files; from the
// keyboard it follows the selection and without one it does nothing.
TEST_F(DiskUsageWindowTest, TheItemMenuFollowsTheSelection) {
  fs::create_directories(root_ / "many");
  // File fN holds N bytes, so f204 is the largest and the order by size is known. There are enough
  // files for the scan to fold the smallest into one node, which the search below depends on.
  for (int i = 0; i < 205; ++i) std::ofstream(root_ / "many" / ("f" + std::to_string(i))) << std::string(i, 'x');
  std::vector<std::string> menus;
  DiskUsageOwner owner;
  owner.window = owner_;
  // The owner is filled in by hand because the fixture's open() sets no item menu. The callback
  // refers to the local menus vector, so the window is destroyed before the test ends.
  owner.item_menu = [&](GtkWidget*, const std::string& location, bool is_folder, double, double) {
    menus.push_back(location + (is_folder ? " folder" : " file"));
  };
  window_ = DiskUsageWindow::open(std::move(owner), uri_of(root_ / "many"));
  DiskUsageWindow& w = DiskUsageWindow::of(window_);
  ASSERT_TRUE(spin_until([&] { return !w.scanning(); }));
  w.keyboard_item_menu();
  EXPECT_TRUE(menus.empty()) << "nothing selected";
  const auto& children = (*w.tree())->root.children;
  const auto folded = std::ranges::find_if(children, [](const SizeNode& n) { return n.kind == SizeNodeKind::SmallerFiles; });
  ASSERT_NE(folded, children.end());
  // Entering a node that is not a folder only selects it, so this puts the selection on the folded
  // group.
  w.enter({static_cast<std::size_t>(folded - children.begin())});
  w.keyboard_item_menu();
  EXPECT_TRUE(menus.empty()) << "the smaller files have no menu";
  w.enter({0});
  w.keyboard_item_menu();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], uri_of(root_ / "many" / "f204") + " file");
  // This call names its item by path, so it opens the menu for f203 while f204 is still the
  // selected one.
  w.item_menu_at({1}, GTK_WIDGET(w.treemap()), 5, 5);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[1], uri_of(root_ / "many" / "f203") + " file");
  gtk_window_destroy(GTK_WINDOW(window_));
}

// A folder the scan cannot list (the tests run unprivileged, so mode 000 really bars it) is
// marked as not fully counted, unlike an empty one beside it, and the header says so in full.
TEST_F(DiskUsageWindowTest, AnUnreadableFolderIsMarkedAndTheNoteIsShownWhole) {
  fs::create_directories(root_ / "locked" / "inside");
  std::ofstream(root_ / "locked" / "inside" / "big.bin") << std::string(9000, 'x');
  fs::create_directories(root_ / "empty");
  // Skipping comes before the chmod, so no folder is left locked when the test does not run.
  if (geteuid() == 0) GTEST_SKIP() << "root reads a folder of mode 000";
  ASSERT_EQ(chmod((root_ / "locked").c_str(), 0), 0);
  DiskUsageWindow& w = open(uri_of(root_));
  // The mode is restored right after the scan, before any assertion can leave the test; otherwise
  // TearDown could not delete what is inside the folder.
  chmod((root_ / "locked").c_str(), 0700);
  ASSERT_TRUE(*w.tree());
  EXPECT_EQ((*w.tree())->outcome, ScanOutcome::Excluded);
  // Only the locked folder counts as unreadable; inside and big.bin were never seen, so they add
  // nothing.
  EXPECT_EQ((*w.tree())->unreadable, 1u);

  // The rows, as the list shows them once the window is drawn.
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.column_view())) &&
                                      gtk_widget_get_width(GTK_WIDGET(w.status_label())) > 0; }));
  // Finds the label that shows a child's name, or null while its row does not exist. The child's
  // index gives the widget name, which several cells of a row carry, so the cell is picked by its
  // shape: a box first, then the label.
  auto name_label_of = [&](const char* name) -> GtkWidget* {
    const auto& children = (*w.tree())->root.children;
    const auto it = std::ranges::find_if(children, [&](const SizeNode& n) { return n.name == name; });
    if (it == children.end()) return nullptr;
    const std::string wanted = "disk-usage-row-" + std::to_string(it - children.begin());
    std::vector<GtkWidget*> stack{GTK_WIDGET(w.column_view())};
    while (!stack.empty()) {
      GtkWidget* widget = stack.back();
      stack.pop_back();
      // The Name cell is the one holding the art box first.
      if (wanted == gtk_widget_get_name(widget) && GTK_IS_BOX(gtk_widget_get_first_child(widget)))
        return gtk_widget_get_next_sibling(gtk_widget_get_first_child(widget));
      for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
    }
    return nullptr;
  };
  GtkWidget* locked = nullptr;
  GtkWidget* empty = nullptr;
  // The list builds its row widgets while the main loop runs, so the search is repeated until both
  // labels are found.
  ASSERT_TRUE(spin_until([&] { return (locked = name_label_of("locked")) && (empty = name_label_of("empty")); }));
  const char* locked_tip = gtk_widget_get_tooltip_text(locked);
  ASSERT_NE(locked_tip, nullptr);
  EXPECT_STREQ(locked_tip, "Some items in this folder could not be counted.");
  // Neither folder shows any content, so the tooltip is what tells an uncounted folder from an
  // empty one.
  EXPECT_EQ(gtk_widget_get_tooltip_text(empty), nullptr) << "an empty folder was counted whole";

  // The note, whole: nothing of it is cut off, at the window's size.
  const std::string note = "Some links, mounts, snapshot collections or unreadable entries were excluded";
  EXPECT_EQ(text(w.status_label()), note);
  const gint64 settled = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
  // Serves as a plain half-second wait for the layout; the condition is only the clock.
  spin_until([&] { return g_get_monotonic_time() > settled; });
  PangoLayout* layout = gtk_label_get_layout(w.status_label());
  EXPECT_FALSE(pango_layout_is_ellipsized(layout));
  PangoRectangle ink{}, logical{};
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  // The logical rectangle covers full line heights and advances, not just the inked pixels.
  // Comparing it with the label's size finds text that is cut off by the widget even though Pango
  // did not ellipsize it.
  EXPECT_LE(logical.width, gtk_widget_get_width(GTK_WIDGET(w.status_label())))
      << "the note runs past its label";
  EXPECT_LE(logical.height, gtk_widget_get_height(GTK_WIDGET(w.status_label())))
      << "a line of the note is clipped";
  gtk_window_destroy(GTK_WINDOW(window_));
}

TEST_F(DiskUsageWindowTest, ErrorsItemCommandsAndTheOwnersEnd) {
  // A scan that fails still ends, so open() returns; the reason stands in the status label, and
  // totals and rows stay empty.
  DiskUsageWindow& failed = open(uri_of(root_ / "notes.txt"));
  EXPECT_EQ(text(failed.status_label()), "Select a directory, not a file or symbolic link.");
  EXPECT_EQ(text(failed.total_label()), "");
  EXPECT_EQ(rows(failed), 0u);
  gtk_window_destroy(GTK_WINDOW(window_));

  DiskUsageWindow& w = open(uri_of(root_));
  const std::string music = uri_of(root_ / "music");
  // The window passes a command on only if its location is an item below the scanned folder. The
  // second location lies outside the tree and the third is the scanned root itself, so neither
  // reaches the owner.
  gtk_widget_activate_action(GTK_WIDGET(window_), "win.open-tab", "s", music.c_str());
  gtk_widget_activate_action(GTK_WIDGET(window_), "win.properties-of", "s", "file:///etc/passwd");
  gtk_widget_activate_action(GTK_WIDGET(window_), "win.open-file-location-of", "s", uri_of(root_).c_str());
  EXPECT_EQ(commands_, (std::vector<std::string>{"open-tab " + music})) << "only items of the tree pass";

  // The trashed item leaves the tree; sizes drop without a new scan.
  w.enter({0});
  gtk_widget_activate_action(GTK_WIDGET(window_), "win.trash-folder", "s", music.c_str());
  EXPECT_EQ(trashed_, (std::vector<std::string>{music}));
  EXPECT_TRUE(w.shown_path().empty()) << "the removed folder's parent is shown";
  EXPECT_EQ(rows(w), 1u);
  // Only notes.txt is left: 4500 - 4000 = 500 bytes, and 5 - 4 = 1 item, as music went with the
  // three items below it. The generation stays 1, so these numbers come from editing the tree.
  EXPECT_EQ(text(w.total_label()), "500\u00a0bytes \u00b7 1 item");
  EXPECT_EQ(w.scan_generation(), 1u);

  // Closing the owner closes the window.
  GWeakRef ref;
  // A weak reference can tell when the window is finalized without keeping it alive.
  g_weak_ref_init(&ref, window_);
  gtk_window_destroy(owner_);
  owner_ = nullptr;
  EXPECT_TRUE(spin_until([&] {
    GObject* alive = static_cast<GObject*>(g_weak_ref_get(&ref));
    // g_weak_ref_get returns a strong reference. Without giving it back, the check itself would
    // keep the window alive and the wait would run out.
    if (alive != nullptr) g_object_unref(alive);
    return alive == nullptr;
  }));
  g_weak_ref_clear(&ref);
}

// A name in a right-to-left script keeps its ending at the end of the line in the list and on
// the map, as the rest of the window reads: "تقرير سنوي.txt", not "txt.تقرير سنوي".
TEST_F(DiskUsageWindowTest, ARightToLeftNameKeepsItsEndingAtTheEnd) {
  const std::string name = "تقرير سنوي.txt";
  // 4000 bytes are as much as the whole music folder, so the file takes nearly half of the map and
  // its tile has room for the name.
  std::ofstream(root_ / name) << std::string(4000, 'r');
  DiskUsageWindow& w = open(uri_of(root_));
  gtk_window_set_default_size(GTK_WINDOW(window_), 1000, 700);
  gtk_window_present(GTK_WINDOW(window_));
  std::vector<GtkLabel*> shown;
  std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
    if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget) &&
        std::string_view(gtk_label_get_text(GTK_LABEL(widget))).find(name) != std::string_view::npos)
      shown.push_back(GTK_LABEL(widget));
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) find(c);
  };
  ASSERT_TRUE(spin_until([&] {
    // Each try starts from an empty list; otherwise one label found on two tries would pass for
    // two places.
    shown.clear();
    find(GTK_WIDGET(window_));
    return shown.size() >= 2;
  })) << "the name shows in " << shown.size() << " places, the list and the map wanted";
  (void)w;
  for (GtkLabel* label : shown) {
    const std::string text = gtk_label_get_text(label);
    PangoLayout* layout = gtk_label_get_layout(label);
    // The name's first letter against the last letter of its ending.
    PangoRectangle first{}, last{};
    // Pango takes byte indexes, which is what find returns for UTF-8 text. Adding 3 to the place
    // of ".txt" gives its final t. For a right-to-left letter x is its right edge, so the t must
    // lie beyond the whole of the first letter.
    pango_layout_index_to_pos(layout, int(text.find(name)), &first);
    pango_layout_index_to_pos(layout, int(text.find(".txt") + 3), &last);
    EXPECT_GT(last.x, first.x) << "\"" << text << "\" is drawn with its ending first";
  }
}

}  // namespace
}  // namespace tw
