// Real drags onto the parts of the window that take drops: a folder row's padding, a tree row,
// a sidebar place and its pin quarter, the empty page, the crumbs' menu, and another program's
// drags with each of its actions onto each part. What counts is where the file lands.
#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/file_drop/file_source.hpp"
#include "tw-app/tests/window/file_drop/item_drag_fixture.hpp"
#include "tw-app/tests/window/file_drop/quick_access_rows.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/crumb_strip.hpp"
#include "tw-app/window/crumb_drop.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/sidebar/drop_spots.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

class RowDrops : public ItemDragFixture {
 protected:
  // A drag that failed half way leaves nothing held for the next test.
  void TearDown() override {
    drive("mouseup 1 keyup shift ctrl alt sleep 0.2");
    ItemDragFixture::TearDown();
  }
  // Presses at `from` and brings the drag to rest at `to`, the button still held.
  static bool hold_over(const std::string& from, const std::string& to, int button = 1) {
    return drive(std::format("mousemove {} sleep 0.3 mousedown {} sleep 0.2 mousemove_relative 12 12 sleep 0.2 "
                             "mousemove_relative 12 12 sleep 0.4 mousemove {} sleep 0.3",
                             from, button, to) +
                 rest_at(to));
  }
  // The held drag moves on to `to` and rests there.
  static bool move_to(const std::string& to) { return drive(std::format("mousemove {} sleep 0.3", to) + rest_at(to)); }
  static bool let_go(int button = 1) { return drive(std::format("mouseup {} sleep 0.4", button)); }
  // A small move off the point and back: the target sees motion at the very point.
  static std::string rest_at(const std::string& to) {
    return std::format(" mousemove_relative 1 1 sleep 0.2 mousemove {} sleep 0.6", to);
  }
  // A new folder under home, where the folder tree reaches.
  static fs::path made_at_home(const char* name) {
    const fs::path path = fs::path(g_get_home_dir()) / name;
    fs::create_directories(path);
    return path;
  }
  TwBrowserWindow* shown_at(const fs::path& folder) {
    TwBrowserWindow* window = open_at(folder);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    return window;
  }
  static void show_tree(BrowserWindow& window) {
    FolderTreeOptions options;
    options.shown = true;
    options.expand_to_current = true;
    set_folder_tree_options(window, options);
  }
  // Waits until the folder lists these names and no others.
  static bool holds(const fs::path& folder, std::vector<std::string> want) {
    std::ranges::sort(want);
    return wait_until([&] { return names(folder) == want; }, 10000);
  }
  // The screen point of the middle of the tree's row of `address`, once the tree lays it out.
  static std::optional<std::string> tree_row_point(TwFolderTree* tree, const std::string& address) {
    GtkWidget* view = GTK_WIDGET(FolderTree::view(tree));
    std::optional<FolderTree::RowAtY> row;
    const bool laid_out = wait_until([&] {
      for (double y = 1; y < gtk_widget_get_height(view) && !row; y += 4)
        if (auto at = FolderTree::row_at_y(tree, y); at && at->address == address) row = at;
      return row.has_value();
    });
    if (!laid_out) return std::nullopt;
    return screen_point(view, row->bounds.origin.x + row->bounds.size.width / 2,
                                  row->bounds.origin.y + row->bounds.size.height / 2);
  }
};

using testing::first_quick_access_row;
using testing::QuickAccessRow;

// The centres of the crumb dividers, in bar coordinates, in order.
std::vector<graphene_point_t> divider_points(TwAddressBar* bar) {
  std::vector<graphene_point_t> out;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(AddressBar::crumbs(bar))); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_has_css_class(c, "crumb-divider") || !gtk_widget_get_child_visible(c)) continue;
    graphene_rect_t b;
    if (gtk_widget_compute_bounds(c, GTK_WIDGET(bar), &b))
      out.push_back(GRAPHENE_POINT_INIT(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
  }
  return out;
}

std::size_t pixels_changed(const std::vector<guchar>& a, const std::vector<guchar>& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) changed += a[i] != b[i];
  return changed;
}

// In a list a folder's row takes the drop wherever the pointer is on it, the cell's padding
// around its name too: the row is marked, not the view, and the file goes into the folder.
TEST_F(RowDrops, AFoldersRowTakesTheDropAcrossItsWholeHeight) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("row-drops");
  fs::create_directories(here / "inner");
  struct Case {
    const char* name;
    bool on_padding;
  } cases[] = {{"on-cell.txt", false}, {"on-padding.txt", true}};
  for (const Case& c : cases) std::ofstream(here / c.name) << c.name;
  TwBrowserWindow* window = shown_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  // Looked up each time: the view makes its rows anew.
  const auto inner_cell = [&] {
    GtkWidget* cell = GTK_WIDGET(cell_showing(GTK_WIDGET(window), uri_of(here / "inner"), nullptr));
    return cell != nullptr && gtk_widget_get_height(cell) > 0 ? cell : nullptr;
  };
  const auto inner_marked = [&] {
    GtkWidget* cell = inner_cell();
    return cell != nullptr && gtk_widget_has_css_class(gtk_widget_get_parent(gtk_widget_get_parent(cell)), "file-drop-active");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(wait_until([&] { return inner_cell() != nullptr; }));
    GtkWidget* cell = inner_cell();
    GtkWidget* pane = GTK_WIDGET(active_pane(w));
    GtkWidget* row = gtk_widget_get_parent(gtk_widget_get_parent(cell));
    graphene_rect_t on, whole;
    ASSERT_TRUE(gtk_widget_compute_bounds(cell, pane, &on));
    ASSERT_TRUE(gtk_widget_compute_bounds(row, pane, &whole));
    // On the name, or the first pixel of the row, by the window's own pick, that is not the cell's.
    std::optional<graphene_point_t> point = GRAPHENE_POINT_INIT(on.origin.x + 4, on.origin.y + on.size.height / 2);
    if (c.on_padding) {
      point.reset();
      // Picked at the very pixel the pointer goes to.
      GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(pane));
      double dx = 0, dy = 0;
      gtk_native_get_surface_transform(GTK_NATIVE(native), &dx, &dy);
      const auto beside = [&](float x, float y) {
        int sx = 0, sy = 0;
        if (std::sscanf(screen_point(pane, x, y).c_str(), "%d %d", &sx, &sy) != 2) return false;
        GtkWidget* picked = gtk_widget_pick(native, sx - dx, sy - dy, GTK_PICK_DEFAULT);
        return picked != nullptr && picked != cell && !gtk_widget_is_ancestor(picked, cell) &&
               (picked == row || gtk_widget_is_ancestor(picked, row));
      };
      for (float y = std::ceil(whole.origin.y) + 1; y < whole.origin.y + whole.size.height - 1 && !point; y += 1)
        for (float x : {on.origin.x + 4, on.origin.x + on.size.width / 2})
          if (!point && beside(x, y)) point = GRAPHENE_POINT_INIT(x, y);
    }
    ASSERT_TRUE(point) << "no pixel of the row lies beside its cell";
    const std::string onto = screen_point(pane, point->x, point->y);
    ASSERT_TRUE(hold_over(cell_point(window, uri_of(here / c.name)), onto));
    EXPECT_TRUE(inner_marked());
    EXPECT_FALSE(gtk_widget_has_css_class(FolderPane::of(active_pane(w)).active_view_widget(), "file-drop-active"));
    ASSERT_TRUE(let_go());
    EXPECT_TRUE(wait_until([&] { return fs::exists(here / "inner" / c.name) && !fs::exists(here / c.name); }, 10000))
        << ::testing::PrintToString(names(here));
    EXPECT_FALSE(inner_marked());
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
    settle_after(window, here / c.name);
  }
}

// A folder-tree row takes a drop into its folder; the tree's blank below its rows takes none.
TEST_F(RowDrops, AFolderTreeRowTakesDropsIntoItsFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made_at_home("tree-drops/here"), inbox = made_at_home("tree-drops/inbox");
  for (const char* name : {"to-row.txt", "to-blank.txt"}) std::ofstream(here / name) << name;
  TwBrowserWindow* window = open_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  show_tree(w);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwFolderTree* tree = Sidebar::folder_tree(w.parts().sidebar);
  const std::optional<std::string> row = tree_row_point(tree, uri_of(inbox));
  ASSERT_TRUE(row);
  ASSERT_TRUE(drive(drag_script(cell_point(window, uri_of(here / "to-row.txt")), *row, 1, "", false)));
  EXPECT_TRUE(holds(inbox, {"to-row.txt"}));
  EXPECT_FALSE(fs::exists(here / "to-row.txt"));
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  settle_after(window, here / "to-row.txt");
  // Below the last row, where the tree leaves a blank.
  GtkWidget* view = GTK_WIDGET(FolderTree::view(tree));
  double last = 0;
  for (double y = 1; y < gtk_widget_get_height(view); y += 2)
    if (auto at = FolderTree::row_at_y(tree, y)) last = at->bounds.origin.y + at->bounds.size.height;
  ASSERT_GT(gtk_widget_get_height(view) - last, 20) << "no blank below the tree's rows";
  ASSERT_TRUE(drive(drag_script(cell_point(window, uri_of(here / "to-blank.txt")),
                                screen_point(view, 30, (last + gtk_widget_get_height(view)) / 2), 1, "", false)));
  wait_until([] { return false; }, 1500);
  EXPECT_TRUE(fs::exists(here / "to-blank.txt"));
  EXPECT_EQ(running_job_count(w), 0u);
}

// A folder of a snapshot collection the window knows takes no drop, on the pane and on its tree
// row, up front: the pane is not marked, and no job starts to be refused by its write guard
// after the drop looked accepted. The live folder beside it takes both.
TEST_F(RowDrops, APreviousVersionFolderRefusesDropsUpFront) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path shot = made_at_home("shots/1/docs"), live = made_at_home("live/docs"), from = made("from");
  TwBrowserWindow* window = open_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext::of(w.context()).versions->remember_root(uri_of(fs::path(g_get_home_dir()) / "shots"));
  show_tree(w);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  TwFolderTree* tree = Sidebar::folder_tree(w.parts().sidebar);
  for (auto [folder, open] : {std::pair{live, true}, std::pair{shot, false}}) {
    SCOPED_TRACE(folder.string());
    ASSERT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pane_listing(w, folder) != nullptr; }));
    GtkWidget* pane = GTK_WIDGET(active_pane(w));
    const std::optional<std::string> row = tree_row_point(tree, uri_of(folder));
    ASSERT_TRUE(row);
    const std::pair<const char*, std::string> onto[] = {
        {"on-pane.txt", screen_point(pane, gtk_widget_get_width(pane) / 2.0, gtk_widget_get_height(pane) / 2.0)},
        {"on-tree.txt", *row}};
    for (const auto& [name, point] : onto) {
      std::ofstream(from / name) << name;
      testing::FileSource source({from / name});
      ASSERT_TRUE(source.ready());
      const std::size_t toasts = w.toasts().size();
      if (std::string(name) == "on-pane.txt") {
        ASSERT_TRUE(hold_over(testing::FileSource::point(), point));
        EXPECT_EQ(gtk_widget_get_visible(FolderPane::of(active_pane(w)).view_drop_mark()), open);
        ASSERT_TRUE(let_go());
      } else {
        ASSERT_TRUE(drive(drag_script(testing::FileSource::point(), point, 1, "", false)));
      }
      if (open) {
        EXPECT_TRUE(wait_until([&] { return fs::exists(folder / name); }, 10000)) << name;
      } else {
        wait_until([] { return false; }, 1500);
        EXPECT_FALSE(fs::exists(folder / name)) << name;
        EXPECT_EQ(shown_dialog(), nullptr) << name << ": " << testing::texts_of(shown_dialog());
        EXPECT_EQ(w.toasts().size(), toasts) << name << ": " << ::testing::PrintToString(w.toasts());
      }
      ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
    }
  }
}

// A folder that becomes a snapshot collection while the window is open refuses the next drag
// at once: the sources file written meanwhile is read again.
TEST_F(RowDrops, AFolderMadeASnapshotCollectionRefusesTheNextDrag) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path shots = made_at_home("later"), shown = made_at_home("later/1/docs"), from = made("from-later");
  const fs::path live = made_at_home("live-later/docs");
  TwBrowserWindow* window = open_at(shown);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(wait_until([&] { return pane_listing(w, shown) != nullptr; }));
  for (const bool collection : {false, true}) {
    SCOPED_TRACE(collection ? "a collection" : "a plain folder");
    if (collection) {
      auto source = SnapshotSource::from_texts(uri_of(live), uri_of(shots), SnapshotLayout::Direct);
      ASSERT_TRUE(source);
      ASSERT_TRUE(SnapshotSources::add(*AppContext::of(w.context()).versions, *source));
    }
    const std::string name = collection ? "second.txt" : "first.txt";
    std::ofstream(from / name) << name;
    testing::FileSource source({from / name});
    ASSERT_TRUE(source.ready());
    GtkWidget* pane = GTK_WIDGET(active_pane(w));
    ASSERT_TRUE(hold_over(testing::FileSource::point(),
                          screen_point(pane, gtk_widget_get_width(pane) / 2.0, gtk_widget_get_height(pane) / 2.0)));
    EXPECT_EQ(gtk_widget_get_visible(FolderPane::of(active_pane(w)).view_drop_mark()), !collection);
    ASSERT_TRUE(let_go());
    EXPECT_EQ(wait_until([&] { return fs::exists(shown / name); }, collection ? 1500 : 10000), !collection);
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  }
}

// A Quick access row's upper quarter is a pin position while only folders are dragged: the row
// is drawn with the line before it, the pane says "Pin to Quick access", and the drop pins the
// folder before that row. A file among the items drops into the place instead, its row drawn
// marked and no pin hint shown.
TEST_F(RowDrops, QuickAccessPositionsTakeOnlyFoldersAndSayTheyPin) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("pin-drops");
  fs::create_directories(here / "pin-me");
  std::ofstream(here / "into.txt") << "into";
  TwBrowserWindow* window = shown_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext& context = AppContext::of(w.context());
  TwSidebar* sidebar = w.parts().sidebar;
  GtkWidget* list = GTK_WIDGET(Sidebar::list(sidebar));
  std::optional<QuickAccessRow> first;
  ASSERT_TRUE(wait_until([&] { return (first = first_quick_access_row(sidebar)).has_value(); }));
  const std::string place = first->address;
  GLibPtr<char> place_path{g_filename_from_uri(place.c_str(), nullptr, nullptr)};
  ASSERT_NE(place_path.get(), nullptr);
  fs::create_directories(place_path.get());
  struct Case {
    const char* item;
    const char* mark;
    const char* hint;  // none: hidden
  } cases[] = {{"pin-me", "drop-before", "Pin to Quick access"}, {"into.txt", "file-drop-active", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Once the list has settled: a pin adds a row above.
    ASSERT_TRUE(wait_until([&] {
      const std::optional<QuickAccessRow> before = first;
      wait_until([] { return false; }, 300);
      first = first_quick_access_row(sidebar, place);
      return first && before && before->row == first->row && graphene_rect_equal(&before->bounds, &first->bounds);
    }));
    const std::vector<guchar> plain = test::widget_pixels(first->row);
    ASSERT_FALSE(plain.empty());
    ASSERT_TRUE(hold_over(cell_point(window, uri_of(here / c.item)), screen_point(list, 5, first->bounds.origin.y + 1)));
    ASSERT_TRUE((first = first_quick_access_row(sidebar, place)).has_value());
    EXPECT_TRUE(gtk_widget_has_css_class(first->row, c.mark));
    GtkLabel* hint = FolderPane::of(active_pane(w)).drag_hint();
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(hint)), c.hint != nullptr);
    if (c.hint != nullptr) {
      EXPECT_STREQ(gtk_label_get_text(hint), c.hint);
    }
    EXPECT_GT(pixels_changed(plain, test::widget_pixels(first->row)), 40u) << "the mark is drawn";
    ASSERT_TRUE(let_go());
    ASSERT_TRUE((first = first_quick_access_row(sidebar, place)).has_value());
    EXPECT_FALSE(gtk_widget_has_css_class(first->row, c.mark));
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }))
        << ::testing::PrintToString(w.toasts()) << ", dialog: " << (shown_dialog() ? testing::texts_of(shown_dialog()) : "");
    settle_after(window, here / c.item);
  }
  // The folder is pinned, its row right before the row's place, and stays where it is; the
  // file went into the place.
  std::vector<std::string> rows;
  ASSERT_TRUE(wait_until([&] {
    rows.clear();
    for (std::size_t i = 0; i < Sidebar::entries(sidebar).size(); ++i)
      if (auto at = quick_access_location_at(sidebar, i)) rows.push_back(*at);
    return std::ranges::find(rows, uri_of(here / "pin-me")) != rows.end();
  })) << ::testing::PrintToString(rows);
  const auto pinned = std::ranges::find(rows, uri_of(here / "pin-me"));
  ASSERT_NE(pinned + 1, rows.end());
  EXPECT_EQ(*(pinned + 1), place);
  EXPECT_TRUE(std::ranges::any_of(context.settings()->copy_data().pins,
                                  [&](const Bookmark& pin) { return pin.uri == uri_of(here / "pin-me"); }));
  EXPECT_TRUE(fs::exists(here / "pin-me"));
  EXPECT_TRUE(wait_until([&] { return fs::exists(fs::path(place_path.get()) / "into.txt"); }, 10000));
  EXPECT_FALSE(fs::exists(here / "into.txt"));
}

// A drop on the pane's own folder marks a layer over the view (never the view itself, whose
// rows would all be restyled), empty or not, and goes into that folder. An empty folder shows
// its note in the view, not the empty page, which only places that take no drop show.
TEST_F(RowDrops, ADropOnThePanesOwnFolderMarksItsViewEmptyOrNot) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path empty = made("pane-drops/empty"), full = made("pane-drops/full"), from = made("from");
  std::ofstream(full / "kept.txt") << "kept";
  TwBrowserWindow* window = shown_at(folder_);
  BrowserWindow& w = BrowserWindow::of(window);
  for (auto [folder, noted] : {std::pair{empty, true}, std::pair{full, false}}) {
    SCOPED_TRACE(folder.string());
    ASSERT_EQ(w.navigate_to(uri_of(folder)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pane_listing(w, folder) != nullptr; }));
    FolderPane& p = FolderPane::of(active_pane(w));
    ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Listing && p.note_says_empty() == noted; }));
    std::ofstream(from / "dropped.txt") << folder.string();
    testing::FileSource source({from / "dropped.txt"});
    ASSERT_TRUE(source.ready());
    GtkWidget* pane = GTK_WIDGET(active_pane(w));
    ASSERT_TRUE(hold_over(testing::FileSource::point(),
                          screen_point(pane, gtk_widget_get_width(pane) / 2.0, gtk_widget_get_height(pane) - 40.0)));
    EXPECT_TRUE(gtk_widget_get_visible(p.view_drop_mark()));
    EXPECT_FALSE(gtk_widget_has_css_class(p.active_view_widget(), "file-drop-active"));
    // Drawn over the view, wherever the view lies in the pane.
    graphene_rect_t view, mark;
    ASSERT_TRUE(gtk_widget_compute_bounds(p.active_view_widget(), pane, &view));
    ASSERT_TRUE(gtk_widget_compute_bounds(p.view_drop_mark(), pane, &mark));
    EXPECT_TRUE(graphene_rect_equal(&view, &mark));
    ASSERT_TRUE(let_go());
    EXPECT_TRUE(wait_until([&] { return fs::exists(folder / "dropped.txt"); }, 10000));
    EXPECT_FALSE(gtk_widget_get_visible(p.view_drop_mark()));
    ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  }
}

// A drag resting on a crumb divider opens the subfolder menu of the crumb before it, with the
// next crumb's folder in bold; a drop on one of its rows goes into that folder. Passing over a
// divider opens nothing, and moving on to another target closes an open menu.
TEST_F(RowDrops, ADividerOpensItsMenuAfterTheDelayAndLeavingClosesIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path drops = made("drops");
  for (const char* name : {"Alpha", "Beta"}) fs::create_directories(drops / name / "deep");
  const fs::path deep = drops / "Beta" / "deep";
  for (const char* name : {"moved.txt", "kept.txt"}) std::ofstream(deep / name) << name;
  TwBrowserWindow* window = shown_at(deep);
  BrowserWindow& w = BrowserWindow::of(window);
  TwAddressBar* bar = w.parts().address_bar;
  ASSERT_TRUE(wait_until([&] { return divider_points(bar).size() >= 3; }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  // The divider after "drops".
  const graphene_point_t up = divider_points(bar).rbegin()[2];
  const std::string divider = screen_point(GTK_WIDGET(bar), up.x, up.y);
  const auto menu_shown = [&] { return crumb_drop_menu(w) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(crumb_drop_menu(w))); };
  ASSERT_TRUE(hold_over(cell_point(window, uri_of(deep / "moved.txt")), divider));
  ASSERT_TRUE(wait_until(menu_shown, 5000));
  {
    const auto& items = MenuPopover::of(crumb_drop_menu(w)).items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "Alpha");
    EXPECT_EQ(items[1].label, "Beta");
    EXPECT_TRUE(items[1].bold);
  }
  // Looked up each time: the menu may be made anew while the drag moves.
  const auto row = [&](int index) -> GtkWidget* {
    TwMenuPopover* menu = crumb_drop_menu(w);
    GtkWidget* at = menu != nullptr ? GTK_WIDGET(MenuPopover::of(menu).row_at(index)) : nullptr;
    return at != nullptr && gtk_widget_get_mapped(at) && gtk_widget_get_height(at) > 0 ? at : nullptr;
  };
  // Both rows laid out: the menu is whole before the drag moves onto it.
  ASSERT_TRUE(wait_until([&] { return row(0) != nullptr && row(1) != nullptr; }));
  ASSERT_TRUE(move_to(popup_point(w, row(0))));
  // The menu may be made anew as the drag comes onto it; it stays, marking the row under the drag.
  ASSERT_TRUE(wait_until([&] {
    return row(0) != nullptr && row(1) != nullptr && gtk_widget_has_css_class(row(0), "file-drop-active");
  }, 3000)) << "the menu stays while the drag is over it, its first row marked";
  EXPECT_FALSE(gtk_widget_has_css_class(row(1), "file-drop-active"));
  ASSERT_TRUE(let_go());
  EXPECT_TRUE(holds(drops / "Alpha", {"deep", "moved.txt"}));
  EXPECT_FALSE(fs::exists(deep / "moved.txt"));
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0 && crumb_drop_menu(w) == nullptr; }));
  settle_after(window, deep / "moved.txt");

  // Over the divider and on at once: no menu. Resting opens it; the pane closes it.
  GtkWidget* pane = GTK_WIDGET(active_pane(w));
  const std::string on_pane = screen_point(pane, gtk_widget_get_width(pane) / 2.0, gtk_widget_get_height(pane) - 40.0);
  ASSERT_TRUE(drive(std::format("mousemove {} sleep 0.3 mousedown 1 sleep 0.2 mousemove_relative 12 12 sleep 0.2 "
                                "mousemove_relative 12 12 sleep 0.3 mousemove {} sleep 0.1 mousemove {} sleep 1.2",
                                cell_point(window, uri_of(deep / "kept.txt")), divider, on_pane)));
  EXPECT_EQ(crumb_drop_menu(w), nullptr) << "a divider passed over opens nothing";
  ASSERT_TRUE(move_to(divider));
  ASSERT_TRUE(wait_until(menu_shown, 5000));
  ASSERT_TRUE(move_to(on_pane));
  EXPECT_TRUE(wait_until([&] { return crumb_drop_menu(w) == nullptr; }, 2000)) << "another target closes it";
  ASSERT_TRUE(drive("key Escape sleep 0.2 mouseup 1 sleep 0.3"));
  EXPECT_TRUE(fs::exists(deep / "kept.txt"));
}

// Another program's drags reach every part that takes drops: the pane's folder, a sidebar
// place, a tree row, a crumb and a tab. Its keys, pressed once its drag is over the window,
// choose the action it offers: none copies, Shift moves, Control with Shift links, and Alt
// asks, which a drag of another program that offers copying answers with a copy.
TEST_F(RowDrops, EveryLocationPartTakesFilesFromOtherProgramsWithAllFourActions) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path ext = made_at_home("ext"), shown = made_at_home("ext/shown"), tabbed = made_at_home("ext/tabbed"),
                 treed = made_at_home("ext/treed");
  const fs::path from = made("ext-from"), list = folder_ / "drag-list";
  TwBrowserWindow* window = open_at(shown);
  BrowserWindow& w = BrowserWindow::of(window);
  show_tree(w);
  ASSERT_EQ(open_in_new_tab(w, uri_of(tabbed), true, true), std::nullopt);  // behind
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  DropPeer peer(folder_ / "peer.log", "tw-peer-source", {}, list);
  ASSERT_TRUE(peer.ready());
  TwSidebar* sidebar = w.parts().sidebar;
  std::optional<QuickAccessRow> place;
  ASSERT_TRUE(wait_until([&] { return (place = first_quick_access_row(sidebar)).has_value(); }));
  GLibPtr<char> place_path{g_filename_from_uri(place->address.c_str(), nullptr, nullptr)};
  ASSERT_NE(place_path.get(), nullptr);
  fs::create_directories(place_path.get());
  TwAddressBar* bar = w.parts().address_bar;
  GtkWidget* ext_crumb = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (GtkWidget* crumb : AddressBar::crumb_buttons(bar)) {
      GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumb));
      if (target != nullptr && g_variant_is_of_type(target, G_VARIANT_TYPE_STRING) &&
          g_variant_get_string(target, nullptr) == uri_of(ext))
        ext_crumb = crumb;
    }
    return ext_crumb != nullptr && gtk_widget_get_mapped(ext_crumb);
  }));
  const std::optional<std::string> tree_row = tree_row_point(Sidebar::folder_tree(sidebar), uri_of(treed));
  ASSERT_TRUE(tree_row);
  GtkWidget* pane = GTK_WIDGET(active_pane(w));
  std::optional<std::uint64_t> second;
  for (const auto& tab : w.tabs().tabs())
    if (tab->history.current().address == uri_of(tabbed)) second = tab->id;
  ASSERT_TRUE(second);
  struct Part {
    const char* name;
    std::string point;
    fs::path into;
  };
  // The tab comes last: a drag resting on it brings it to the front.
  const Part parts[] = {
      {"pane", screen_point(pane, gtk_widget_get_width(pane) / 2.0, gtk_widget_get_height(pane) - 40.0), shown},
      {"place", screen_point(GTK_WIDGET(Sidebar::list(sidebar)), 20, place->bounds.origin.y + place->bounds.size.height / 2),
       place_path.get()},
      {"tree", *tree_row, treed},
      {"crumb", testing::screen_centre(ext_crumb), ext},
      {"tab", testing::screen_centre(TabStrip::tab_widget(w.parts().tab_strip, *second)), tabbed},
  };
  enum class Done { Copied, Moved, Linked };
  struct Action {
    const char* name;
    const char* keys;
    Done done;
    bool asks = false;
  } actions[] = {{"copy", "", Done::Copied}, {"move", "shift", Done::Moved}, {"link", "ctrl+shift", Done::Linked},
                 {"ask", "alt", Done::Copied, true}};
  for (const Part& part : parts)
    for (const Action& action : actions) {
      const std::string name = std::format("{}-{}.txt", part.name, action.name);
      SCOPED_TRACE(name);
      const fs::path source = from / name;
      std::ofstream(source) << name;
      std::ofstream(list, std::ios::trunc) << source.string() << "\n";
      const std::string keys = action.keys;
      const std::string down = keys.empty() ? "" : "keydown " + keys + " sleep 0.3 ";
      const std::string up = keys.empty() ? "" : "keyup " + keys + " sleep 0.2";
      // GDK's X11 drop asserts on the action list of a source that asks (a critical of the
      // toolkit as it reads the drag, before the window sees it): let it pass for this drag.
      const GLogLevelFlags fatal = action.asks ? g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK)) : GLogLevelFlags(0);
      ASSERT_TRUE(drive(std::format("mousemove {} sleep 0.3 mousedown 1 sleep 0.2 mousemove_relative -- -12 -12 sleep 0.2 "
                                    "mousemove_relative -- -12 -12 sleep 0.4 mousemove {} sleep 0.3 mousemove_relative 2 2 sleep 0.3 "
                                    "mousemove {} sleep 0.4 {}mousemove_relative 2 2 sleep 0.3 mousemove {} sleep 0.5 "
                                    "mouseup 1 sleep 0.3 {}",
                                    DropPeer::point(), part.point, part.point, down, part.point, up)));
      if (action.asks) g_log_set_always_fatal(fatal);
      const auto landed = [&]() -> std::optional<fs::path> {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(part.into, ec)) {
          const bool link = entry.is_symlink(ec);
          if (link ? fs::read_symlink(entry.path(), ec) == source : entry.path().filename() == name) return entry.path();
        }
        return std::nullopt;
      };
      ASSERT_TRUE(wait_until([&] { return landed().has_value() && (action.done != Done::Moved || !fs::exists(source)); }, 10000))
          << "in " << part.into << ": " << ::testing::PrintToString(names(part.into)) << ", toasts "
          << ::testing::PrintToString(w.toasts()) << ", peer: " << ::testing::PrintToString(peer.lines());
      EXPECT_EQ(fs::is_symlink(*landed()), action.done == Done::Linked);
      EXPECT_EQ(fs::exists(source), action.done != Done::Moved);
      ASSERT_TRUE(wait_until([&] { return !w.file_operations_running(); }));
    }
}

}  // namespace
}  // namespace tw
