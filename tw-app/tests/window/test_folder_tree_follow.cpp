// The folder tree of a real window following the shown folder, its keys, opening rows and
// expanding a row that a drag hovers over.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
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

// Shows the window under a title of its own and gives it the real keyboard; false when it
// never became active.
bool present_with_keys(GtkWindow* window, const std::string& title) {
  gtk_window_set_title(window, title.c_str());
  gtk_window_present(window);
  return testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000) &&
         testing::xdotool("search --sync --name " + title + " windowfocus --sync") &&
         testing::wait_for([&] { return gtk_window_is_active(window); }, 5000);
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
    GtkWidget* name = gtk_widget_get_last_child(gtk_tree_expander_get_child(GTK_TREE_EXPANDER(widget)));
    ASSERT_TRUE(GTK_IS_LABEL(name));
    GtkWidget* icon = gtk_widget_get_prev_sibling(name);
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

// Switching "Limit to home folder" from the tree's menu while a folder outside the home folder
// is shown gives a new tree, though its root stays the same: the folders opened in it close.
TEST_F(FolderTreeFollow, ChangingTheHomeLimitGivesANewTreeEvenWithTheSameRoot) {
  const fs::path outside = folder_ / "outside";
  fs::create_directories(outside / "inner");
  BrowserWindow& browser = BrowserWindow::of(build().new_window(app_, std::nullopt));
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  FolderTreeOptions options = expanding_options();
  options.expand_to_current = false;
  set_folder_tree_options(browser, options);
  ASSERT_FALSE(browser.navigate_to(uri_of(outside)));
  ASSERT_TRUE(testing::wait_for([&] { return FolderTree::root(t.tree).has_value(); }, 10000));
  const std::string root = *FolderTree::root(t.tree);
  ASSERT_TRUE(t.position_of(root));
  t.set_expanded(*t.position_of(root), true);
  ASSERT_TRUE(t.expanded(*t.position_of(root)));
  g_action_group_activate_action(G_ACTION_GROUP(browser.widget()), "folder-tree-option", g_variant_new_string("limit-to-home"));
  EXPECT_FALSE(FolderTree::options(t.tree).limit_to_home);
  EXPECT_EQ(FolderTree::root(t.tree), root);
  ASSERT_TRUE(t.position_of(root));
  EXPECT_FALSE(t.expanded(*t.position_of(root))) << "the folders opened before stay open";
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

// Shown with its key in a window that is in a subfolder, the tree follows that folder as it
// follows any other: with "expand to current folder" the way to it is expanded and its row
// selected, its own row left closed; without it nothing is expanded, so the folder under the
// closed root is not selected, while the root's own folder is. Either way the tree sits right
// below the places with a plain line between them, and follows where the window goes.
TEST_F(FolderTreeFollow, ShownWithItsKeyTheTreeFollowsTheFolderAsAnyChangeDoes) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  const fs::path videos = home / "Videos", clips = videos / "Clips";
  fs::create_directories(clips / "Holiday");
  fs::create_directories(videos / "Other");
  fs::create_directories(home / "Music");
  for (const bool expand : {true, false}) {
    SCOPED_TRACE(expand ? "expanding to the current folder" : "not expanding");
    // The key of the round before saved the tree as shown.
    TwBrowserWindow* window = build([expand](Preferences& prefs) {
      prefs.folder_tree.shown = false;
      prefs.folder_tree.expand_to_current = expand;
    }).new_window(app_, uri_of(clips));
    BrowserWindow& browser = BrowserWindow::of(window);
    Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
    ASSERT_TRUE(present_with_keys(GTK_WINDOW(window), expand ? "tw-tree-key-expanding" : "tw-tree-key-plain"));
    ASSERT_FALSE(gtk_widget_get_visible(GTK_WIDGET(t.tree)));

    ASSERT_TRUE(testing::xdotool("key --clearmodifiers F7"));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(t.tree)); }, 5000));
    GListModel* rows = gtk_single_selection_get_model(FolderTree::selection(t.tree));
    ASSERT_NE(rows, nullptr);
    if (expand) {
      ASSERT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(clips); }, 10000)) << t.selected().value_or("none");
      for (const fs::path& way : {home, videos}) {
        const auto at = t.position_of(uri_of(way));
        ASSERT_TRUE(at) << way;
        EXPECT_TRUE(t.expanded(*at)) << way;
      }
      EXPECT_TRUE(t.position_of(uri_of(home / "Music"))) << "the folders beside the way are listed";
      EXPECT_FALSE(t.expanded(*t.position_of(uri_of(clips)))) << "the folder's own row is opened";
      EXPECT_FALSE(t.position_of(uri_of(clips / "Holiday")));
    } else {
      // Given the time a way would take to open, the closed root is still all there is.
      EXPECT_FALSE(testing::wait_for([&] { return t.selected() || g_list_model_get_n_items(rows) != 1; }, 1500))
          << t.selected().value_or("none") << " selected, " << g_list_model_get_n_items(rows) << " rows";
      EXPECT_EQ(t.position_of(uri_of(home)), 0u);
      EXPECT_FALSE(t.expanded(0));
    }

    // The places and the tree share the sidebar, split by one thin line.
    GtkWidget* paned = gtk_widget_get_parent(GTK_WIDGET(t.tree));
    ASSERT_TRUE(GTK_IS_PANED(paned));
    graphene_rect_t places, tree;
    ASSERT_TRUE(testing::wait_for([&] {
      return gtk_widget_compute_bounds(gtk_paned_get_start_child(GTK_PANED(paned)), paned, &places) &&
             gtk_widget_compute_bounds(GTK_WIDGET(t.tree), paned, &tree) && places.size.height > 0 && tree.size.height > 0;
    }, 5000));
    EXPECT_LE(tree.origin.y - (places.origin.y + places.size.height), 1.0f) << "the band between places and tree";

    if (expand) {
      ASSERT_FALSE(browser.navigate_to(uri_of(clips / "Holiday")));
      EXPECT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(clips / "Holiday"); }, 10000))
          << t.selected().value_or("none");
      ASSERT_FALSE(browser.navigate_to(uri_of(videos / "Other")));
      EXPECT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(videos / "Other"); }, 10000))
          << t.selected().value_or("none");
    } else {
      // The root's row is listed, so its folder is selected; a folder below it is not.
      ASSERT_FALSE(browser.navigate_to(uri_of(home)));
      EXPECT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(home); }, 10000)) << t.selected().value_or("none");
      ASSERT_FALSE(browser.navigate_to(uri_of(videos)));
      EXPECT_TRUE(testing::wait_for([&] { return !t.selected(); }, 10000)) << t.selected().value_or("none");
      EXPECT_FALSE(t.expanded(0));
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Ctrl+Shift+E on a folder opens the tree down to it, even while the tree does not expand by
// itself, and lands the focus on that folder's row in sight; on This PC the places take it.
TEST_F(FolderTreeFollow, TheRevealKeyOpensTheTreeToTheShownFolderAndFocusesIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = g_get_home_dir();
  // Enough folders before the target's branch that its row would sit below the fold.
  for (int i = 0; i < 40; ++i) fs::create_directories(home / "r" / ("m" + std::to_string(10 + i)));
  const fs::path shown = home / "r" / "z" / "deep";
  fs::create_directories(shown / "inner");
  TwBrowserWindow* window = build([](Preferences& prefs) {
    prefs.folder_tree.shown = true;
    prefs.folder_tree.expand_to_current = false;
  }).new_window(app_, uri_of(shown));
  BrowserWindow& browser = BrowserWindow::of(window);
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 500);
  ASSERT_TRUE(present_with_keys(GTK_WINDOW(window), "tw-tree-reveal-key"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(t.tree)) && t.position_of(uri_of(home)); }, 5000));
  ASSERT_FALSE(t.selected()) << "the folder lies in a closed branch";
  EXPECT_FALSE(t.expanded(0));
  GtkWidget* list = gtk_widget_get_first_child(GTK_WIDGET(t.tree));
  while (list != nullptr && !GTK_IS_SCROLLED_WINDOW(list)) list = gtk_widget_get_next_sibling(list);
  ASSERT_NE(list, nullptr);

  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+e"));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == uri_of(shown); }, 10000)) << t.selected().value_or("none");
  for (const fs::path& way : {home, home / "r", home / "r" / "z"}) EXPECT_TRUE(t.expanded(*t.position_of(uri_of(way)))) << way;
  // The folder's own row opens too.
  EXPECT_TRUE(testing::wait_for([&] { return t.position_of(uri_of(shown / "inner")).has_value(); }, 10000));
  // The focus sits on a row that names the folder, inside the visible part of the tree.
  auto focused_row_names = [&](const char* name) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (focus == nullptr || !gtk_widget_is_ancestor(focus, list)) return false;
    graphene_rect_t at;
    if (!gtk_widget_compute_bounds(focus, list, &at) || at.origin.y < 0 ||
        at.origin.y + at.size.height > gtk_widget_get_height(list) + 0.5f)
      return false;
    std::vector<GtkWidget*> pending{focus};
    while (!pending.empty()) {
      GtkWidget* w = pending.back();
      pending.pop_back();
      if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == name) return true;
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) pending.push_back(c);
    }
    return false;
  };
  EXPECT_TRUE(testing::wait_for([&] { return focused_row_names("deep"); }, 5000));

  // On This PC the key gives the focus to the places instead.
  ASSERT_FALSE(browser.navigate_to("tw:pc"));
  ASSERT_TRUE(testing::wait_for([&] { return !t.selected(); }, 5000));
  GtkWidget* places = GTK_WIDGET(Sidebar::list(browser.parts().sidebar));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers ctrl+shift+e"));
  EXPECT_TRUE(testing::wait_for([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    return focus != nullptr && gtk_widget_is_ancestor(focus, places);
  }, 3000));
  gtk_window_destroy(GTK_WINDOW(window));
}

// A page that is no folder (Home, This PC, the settings tab) leaves no folder selected in the
// tree, which keeps its rows; back at a folder, that folder is selected again.
TEST_F(FolderTreeFollow, APageThatIsNoFolderLeavesNoFolderSelected) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = make_tree();
  const std::string folder = uri_of(home / "t" / "b" / "x");
  // With Quick access as Home, "tw:home" is the Home page rather than the home folder.
  TwBrowserWindow* window = build([](Preferences& prefs) {
    prefs.home_quick_access = true;
    prefs.folder_tree.expand_to_current = true;
  }).new_window(app_, folder);
  BrowserWindow& browser = BrowserWindow::of(window);
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  ASSERT_TRUE(present_with_keys(GTK_WINDOW(window), "tw-tree-pages"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers F7"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(t.tree)); }, 5000));

  struct Page {
    const char* name;
    std::function<void()> open, leave;
  };
  const auto go = [&](const std::string& address) {
    return [&browser, address] { ASSERT_FALSE(browser.navigate_to(address)); };
  };
  const Page pages[] = {
      {"Home", go("tw:home"), go(folder)},
      {"This PC", go("tw:pc"), go(folder)},
      {"Settings", [&] { browser.show_settings(); }, [&] { browser.leave_settings(); }},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    ASSERT_TRUE(testing::wait_for([&] { return t.selected() == folder; }, 10000)) << t.selected().value_or("none");
    page.open();
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(t.selected()) << t.selected().value_or("none") << " still selected";
    EXPECT_TRUE(t.position_of(uri_of(home / "t" / "b"))) << "the rows stay";
    page.leave();
  }
  EXPECT_TRUE(testing::wait_for([&] { return t.selected() == folder; }, 10000)) << t.selected().value_or("none");
}

// Every widget below the root, the root first.
std::vector<GtkWidget*> widgets_below(GtkWidget* root) {
  std::vector<GtkWidget*> out{root};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (GtkWidget* c = gtk_widget_get_first_child(out[i]); c != nullptr; c = gtk_widget_get_next_sibling(c))
      out.push_back(c);
  return out;
}

// The drawn row of a tree position, and its arrow (the toolkit's expander's).
struct ShownRow {
  GtkWidget* expander = nullptr;
  GtkWidget* arrow = nullptr;
};
ShownRow shown_row(TwFolderTree* tree, guint position) {
  for (GtkWidget* w : widgets_below(GTK_WIDGET(tree))) {
    if (!GTK_IS_TREE_EXPANDER(w) || !gtk_widget_get_mapped(w)) continue;
    GtkTreeListRow* row = gtk_tree_expander_get_list_row(GTK_TREE_EXPANDER(w));
    if (row == nullptr || gtk_tree_list_row_get_position(row) != position) continue;
    ShownRow out{w, nullptr};
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (std::string_view(gtk_widget_get_css_name(c)) == "expander") out.arrow = c;
    return out;
  }
  return {};
}

// A click on a row's arrow opens or closes its folder and nothing else, and the keys turn it too.
TEST_F(FolderTreeFollow, ARowsArrowOpensAndClosesItsFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path home = make_tree();
  const std::string folder_t = uri_of(home / "t"), folder_a = uri_of(home / "t" / "a");
  TwBrowserWindow* window =
      build([](Preferences& prefs) { prefs.folder_tree.expand_to_current = true; }).new_window(app_, folder_t);
  BrowserWindow& browser = BrowserWindow::of(window);
  Tree t{browser, Sidebar::folder_tree(browser.parts().sidebar)};
  ASSERT_TRUE(present_with_keys(GTK_WINDOW(window), "tw-tree-arrow"));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers F7"));
  ASSERT_TRUE(testing::wait_for([&] { return t.selected() == folder_t; }, 10000)) << t.selected().value_or("none");
  ASSERT_TRUE(testing::wait_for([&] { return shown_row(t.tree, *t.position_of(folder_t)).expander != nullptr; }, 5000));

  // A real click a few pixels into a widget of a row, looked up again until it is laid out and
  // holds still: rows just listed are laid out a frame later, a row's widgets may be bound anew,
  // and the rows may still be scrolling.
  const auto click = [](const std::function<GtkWidget*()>& find, bool centre) {
    GtkWidget* widget = nullptr;
    graphene_point_t last{-1, -1};
    int still = 0;
    ASSERT_TRUE(testing::wait_for([&] {
      if ((widget = find()) == nullptr || gtk_widget_get_width(widget) <= 0) return false;
      graphene_point_t at;
      if (!gtk_widget_compute_point(widget, GTK_WIDGET(gtk_widget_get_native(widget)), graphene_point_zero(), &at)) return false;
      still = at.x == last.x && at.y == last.y ? still + 1 : 0;
      last = at;
      return still >= 20;
    }, 5000)) << "no such widget is drawn in the row";
    const double x = centre ? gtk_widget_get_width(widget) / 2.0 : 4.0;
    ASSERT_TRUE(testing::pointer_to(widget, x, gtk_widget_get_height(widget) / 2.0));
    ASSERT_TRUE(testing::xdotool("click 1"));
  };
  enum class Act { Arrow, Name, Key };
  struct Step {
    const char* what;
    Act act;
    const char* key;
    std::string address;
    bool expanded;
  };
  const Step steps[] = {
      {"a click opens the shown folder", Act::Arrow, nullptr, folder_t, true},
      {"a click opens a folder", Act::Arrow, nullptr, folder_a, true},
      {"a click closes it", Act::Arrow, nullptr, folder_a, false},
      // A click on a name opens no row; the shown folder's is not opened again either.
      {"a click on the shown folder's name gives the tree the keys", Act::Name, nullptr, folder_t, true},
      {"Left closes the selected folder", Act::Key, "Left", folder_t, false},
      {"Right opens it", Act::Key, "Right", folder_t, true},
      {"keypad minus closes it", Act::Key, "KP_Subtract", folder_t, false},
      {"keypad plus opens it", Act::Key, "KP_Add", folder_t, true},
  };
  GtkWidget* list = GTK_WIDGET(FolderTree::view(t.tree));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Other tests leave folders in the home folder: a row out of the tree's sight is scrolled to,
    // again while the sidebar settles its height. A folder just opened lists its rows a little
    // later.
    const auto row = [&] {
      const auto position = t.position_of(step.address);
      if (!position) return ShownRow{};
      const ShownRow out = shown_row(t.tree, *position);
      GtkWidget* scroller = gtk_widget_get_ancestor(list, GTK_TYPE_SCROLLED_WINDOW);
      graphene_rect_t b;
      if (out.expander == nullptr || !gtk_widget_compute_bounds(out.expander, scroller, &b) || b.origin.y < 0 ||
          b.origin.y + b.size.height > gtk_widget_get_height(scroller)) {
        gtk_list_view_scroll_to(FolderTree::view(t.tree), *position, GTK_LIST_SCROLL_NONE, nullptr);
        return ShownRow{};
      }
      return out;
    };
    switch (step.act) {
      case Act::Arrow: click([&] { return row().arrow; }, true); break;
      case Act::Name:
        click([&] {
          GtkWidget* expander = row().expander;
          return expander != nullptr ? gtk_widget_get_last_child(gtk_tree_expander_get_child(GTK_TREE_EXPANDER(expander))) : nullptr;
        }, false);
        ASSERT_TRUE(testing::wait_for([&] {
          GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
          return focus != nullptr && (focus == list || gtk_widget_is_ancestor(focus, list));
        }, 5000));
        break;
      case Act::Key: ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + step.key)); break;
    }
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testing::wait_for([&] { return t.expanded(*t.position_of(step.address)) == step.expanded; }, 5000));
    testing::wait_for([] { return false; }, 100);
    ShownRow shown;
    ASSERT_TRUE(testing::wait_for([&] { return (shown = row()).arrow != nullptr; }, 5000)) << "the row draws no arrow";
    // The arrow turns down, as the toolkit draws a checked expander.
    EXPECT_EQ((gtk_widget_get_state_flags(shown.arrow) & GTK_STATE_FLAG_CHECKED) != 0, step.expanded);
    // Only the row's expansion changes: a click on an arrow neither chooses nor opens its row.
    EXPECT_EQ(t.selected(), folder_t);
    EXPECT_EQ(browser.current_location(), folder_t);
  }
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
