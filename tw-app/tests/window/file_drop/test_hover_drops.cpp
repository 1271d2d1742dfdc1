// Real drags that rest over the crumbs, the tabs and the items of the view: what the window draws
// while the drag is there, and where the dropped files land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/file_drop/file_source.hpp"
#include "tw-app/tests/window/file_drop/item_drag_fixture.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {
namespace {

class HoverDrops : public ItemDragFixture {
 protected:
  // A drag that failed half way leaves nothing held for the next test.
  void TearDown() override {
    drive("mouseup 1 sleep 0.2");
    ItemDragFixture::TearDown();
  }
  // A drag from `from` that rests on `to` for `rest` seconds and is let go there; `meanwhile`
  // looks at the window as the loop turns.
  static bool drag_resting(const std::string& from, const std::string& to, double rest,
                           const std::function<void()>& meanwhile = {}) {
    return drive(std::format("mousemove {} sleep 0.3 mousedown 1 sleep 0.2 mousemove_relative -- -12 -12 sleep 0.2 "
                             "mousemove_relative -- -12 -12 sleep 0.4 mousemove {} sleep 0.3 mousemove_relative 1 1 "
                             "sleep {} mouseup 1 sleep 0.4",
                             from, to, rest),
                 meanwhile);
  }
  TwBrowserWindow* shown_at(const fs::path& folder) {
    TwBrowserWindow* window = open_at(folder);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    return window;
  }
  static fs::path made_at_home(const std::string& name) {
    const fs::path path = fs::path(g_get_home_dir()) / name;
    fs::create_directories(path);
    return path;
  }
};

std::size_t pixels_changed(const std::vector<guchar>& a, const std::vector<guchar>& b) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) changed += a[i] != b[i];
  return changed;
}

std::string crumb_target(GtkWidget* button) {
  GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(button));
  return target != nullptr && g_variant_is_of_type(target, G_VARIANT_TYPE_STRING) ? g_variant_get_string(target, nullptr)
                                                                                   : "";
}

// Drawing a widget at every turn of the loop would slow the drag: a look every 100 ms.
struct Looks {
  gint64 last = 0;
  bool due() {
    const gint64 now = g_get_monotonic_time();
    if (now - last < 100000) return false;
    last = now;
    return true;
  }
};

int drop_marks(GtkWidget* at) {
  int n = gtk_widget_has_css_class(at, "file-drop-active") ? 1 : 0;
  for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) n += drop_marks(c);
  return n;
}

// A drag resting on a crumb marks that crumb alone, drawn so, and drops into its folder; resting
// on a tab behind marks the tab, brings it to the front before the drop, and drops into its
// folder. Every mark goes with the drop.
TEST_F(HoverDrops, AHoveredCrumbIsMarkedAndAHoveredTabComesToTheFront) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path outer = made_at_home("crumbs"), inner = made_at_home("crumbs/inner"), other = made_at_home("other");
  const fs::path from = made("from");
  std::ofstream(inner / "to-crumb.txt") << "crumb";
  std::ofstream(from / "to-tab.txt") << "tab";
  TwBrowserWindow* window = shown_at(inner);
  BrowserWindow& w = BrowserWindow::of(window);
  const TabId first = *w.tabs().active();
  ASSERT_EQ(open_in_new_tab(w, uri_of(other), true, true), std::nullopt);  // behind
  ASSERT_EQ(w.tabs().active(), first);
  TwAddressBar* bar = w.parts().address_bar;
  // Looked up each time: the bar makes its crumbs anew.
  const auto outer_crumb = [&]() -> GtkWidget* {
    for (GtkWidget* crumb : AddressBar::crumb_buttons(bar))
      if (crumb_target(crumb) == uri_of(outer) && gtk_widget_get_mapped(crumb) && gtk_widget_get_width(crumb) > 0)
        return crumb;
    return nullptr;
  };
  const auto marked_crumbs = [&] {
    std::vector<std::string> out;
    for (GtkWidget* crumb : AddressBar::crumb_buttons(bar))
      if (gtk_widget_has_css_class(crumb, "file-drop-active")) out.push_back(crumb_target(crumb));
    return out;
  };
  ASSERT_TRUE(wait_until([&] { return outer_crumb() != nullptr; }));
  test::spin_for(300);
  const std::vector<guchar> plain_crumb = test::widget_pixels(outer_crumb());
  std::vector<std::string> marked_while;
  std::size_t crumb_drawn = 0;
  Looks looks;
  ASSERT_TRUE(drag_resting(cell_point(window, uri_of(inner / "to-crumb.txt")), testing::screen_centre(outer_crumb()), 1.0,
                           [&] {
                             if (fs::exists(outer / "to-crumb.txt")) return;
                             const std::vector<std::string> marked = marked_crumbs();
                             if (marked.empty()) return;
                             marked_while = marked;
                             if (GtkWidget* crumb = outer_crumb(); crumb != nullptr && looks.due())
                               crumb_drawn = std::max(crumb_drawn, pixels_changed(plain_crumb, test::widget_pixels(crumb)));
                           }));
  EXPECT_EQ(marked_while, std::vector<std::string>{uri_of(outer)});
  EXPECT_GT(crumb_drawn, 40u) << "the mark is drawn";
  EXPECT_TRUE(wait_until([&] { return fs::exists(outer / "to-crumb.txt") && !fs::exists(inner / "to-crumb.txt"); }, 10000))
      << ::testing::PrintToString(names(outer));
  EXPECT_TRUE(marked_crumbs().empty());
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));

  std::optional<TabId> second;
  for (const auto& tab : w.tabs().tabs())
    if (tab->id != first) second = tab->id;
  ASSERT_TRUE(second);
  TwTabStrip* strip = w.parts().tab_strip;
  GtkWidget* tab = TabStrip::tab_widget(strip, *second);
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(tab) && gtk_widget_get_width(tab) > 0; }));
  const std::vector<guchar> plain_tab = test::widget_pixels(tab);
  testing::FileSource source({from / "to-tab.txt"});
  ASSERT_TRUE(source.ready());
  int tab_marks = 0;
  std::size_t tab_drawn = 0;
  bool in_front_before_the_drop = false;
  ASSERT_TRUE(drag_resting(testing::FileSource::point(), testing::screen_centre(tab), 2.0, [&] {
    if (fs::exists(other / "to-tab.txt")) return;
    const int marks = drop_marks(GTK_WIDGET(strip));
    // Drawn marked while it is still behind: coming to the front changes its look too.
    if (marks > 0 && w.tabs().active() == first && looks.due())
      tab_drawn = std::max(tab_drawn, pixels_changed(plain_tab, test::widget_pixels(TabStrip::tab_widget(strip, *second))));
    tab_marks = std::max(tab_marks, marks);
    in_front_before_the_drop = in_front_before_the_drop || w.tabs().active() == second;
  }));
  EXPECT_EQ(tab_marks, 1) << "the tab alone is marked";
  EXPECT_GT(tab_drawn, 40u) << "the mark is drawn";
  EXPECT_TRUE(in_front_before_the_drop) << "the hovered tab shows";
  EXPECT_TRUE(wait_until([&] { return fs::exists(other / "to-tab.txt"); }, 10000)) << ::testing::PrintToString(names(other));
  EXPECT_EQ(drop_marks(GTK_WIDGET(strip)), 0);
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
}

// A folder dragged beside the tabs opens as a tab and stays where it is; another program's
// fifteen folders and a file open the folders at once, its sixteen ask first.
TEST_F(HoverDrops, FoldersDroppedBesideTheTabsOpenAsTabsAndAFloodFromAnotherProgramAsksFirst) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = made_at_home("tab-drops"), list = folder_ / "drag-list";
  std::vector<fs::path> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(made_at_home("tab-drops/d" + std::to_string(i)));
  std::ofstream(root / "file.txt") << "x";
  DropPeer peer(folder_ / "peer.log", "tw-peer-source", {}, list);
  ASSERT_TRUE(peer.ready());
  // The strip is as wide as its tabs: where no tab lies is its edge round them. The point
  // nearest its right end, by the window's own pick at the pixel the pointer goes to.
  const auto beside_the_tabs = [](BrowserWindow& window) -> std::string {
    GtkWidget* strip = GTK_WIDGET(window.parts().tab_strip);
    GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(strip));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(native), &dx, &dy);
    for (int x = gtk_widget_get_width(strip) - 2; x > 0; x -= 2)
      for (int y = 1; y < gtk_widget_get_height(strip); ++y) {
        const std::string point = testing::screen_point(strip, x, y);
        int sx = 0, sy = 0;
        if (std::sscanf(point.c_str(), "%d %d", &sx, &sy) != 2) continue;
        GtkWidget* picked = gtk_widget_pick(native, sx - dx, sy - dy, GTK_PICK_DEFAULT);
        graphene_point_t at;
        const graphene_point_t in = GRAPHENE_POINT_INIT(float(sx - dx), float(sy - dy));
        if (picked == nullptr || (picked != strip && !gtk_widget_is_ancestor(picked, strip)) ||
            !gtk_widget_compute_point(native, strip, &in, &at))
          continue;
        if (!TabStrip::tab_at(TW_TAB_STRIP(strip), at.x, at.y)) return point;
      }
    ADD_FAILURE() << "no part of the tab strip lies beside its tabs";
    return "0 0";
  };
  const auto tabs_at = [](BrowserWindow& window) {
    std::vector<std::string> out;
    for (const auto& tab : window.tabs().tabs()) out.push_back(tab->history.current().address);
    return out;
  };
  {
    TwBrowserWindow* window = shown_at(root);
    BrowserWindow& w = BrowserWindow::of(window);
    GtkWidget* strip = GTK_WIDGET(w.parts().tab_strip);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(strip) > 0; }));
    ASSERT_TRUE(drag_resting(cell_point(window, uri_of(sixteen[0])), beside_the_tabs(w), 0.6));
    ASSERT_TRUE(wait_until([&] { return w.tab_count() == 2; }, 10000)) << w.tab_count();
    EXPECT_EQ(tabs_at(w).back(), uri_of(sixteen[0]));
    EXPECT_TRUE(fs::is_directory(sixteen[0])) << "opened, not moved";

    std::ofstream out(list, std::ios::trunc);
    for (int i = 1; i < 16; ++i) out << sixteen[i].string() << "\n";
    out << (root / "file.txt").string() << "\n";
    out.close();
    ASSERT_TRUE(drag_resting(DropPeer::point(), beside_the_tabs(w), 0.6));
    ASSERT_TRUE(wait_until([&] { return w.tab_count() == 17; }, 10000))
        << w.tab_count() << ", peer: " << ::testing::PrintToString(peer.lines());
    EXPECT_EQ(shown_dialog(), nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
  }
  TwBrowserWindow* window = shown_at(root);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(w.parts().tab_strip)) > 0; }));
  std::ofstream out(list, std::ios::trunc);
  for (const fs::path& folder : sixteen) out << folder.string() << "\n";
  out.close();
  ASSERT_TRUE(drag_resting(DropPeer::point(), beside_the_tabs(w), 0.6));
  ASSERT_TRUE(wait_until([] { return shown_dialog() != nullptr; }, 10000)) << ::testing::PrintToString(peer.lines());
  EXPECT_EQ(w.tab_count(), 1) << "nothing opens before the answer";
  EXPECT_NE(testing::texts_of(shown_dialog()).find("Are you sure you want to open 16 items?"), std::string::npos);
  answer(shown_dialog(), "Open all");
  EXPECT_TRUE(wait_until([&] { return w.tab_count() == 17; }, 10000)) << w.tab_count();
}

// A drop over a folder's cell goes into that folder; over a file's cell, into the folder shown.
TEST_F(HoverDrops, ADropOverAFolderCellGoesIntoItAndOverAFileIntoTheShownFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = made("here"), from = made("from");
  fs::create_directories(here / "inbox");
  std::ofstream(here / "loose.txt") << "loose";
  std::ofstream(here / "kept.txt") << "kept";
  std::ofstream(from / "outside.txt") << "outside";
  TwBrowserWindow* window = shown_at(here);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(drag_resting(cell_point(window, uri_of(here / "loose.txt")), cell_point(window, uri_of(here / "inbox")), 0.6));
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "inbox" / "loose.txt") && !fs::exists(here / "loose.txt"); }, 10000))
      << ::testing::PrintToString(names(here));
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
  settle_after(window, here / "loose.txt");

  testing::FileSource source({from / "outside.txt"});
  ASSERT_TRUE(source.ready());
  ASSERT_TRUE(drag_resting(testing::FileSource::point(), cell_point(window, uri_of(here / "kept.txt")), 0.6));
  EXPECT_TRUE(wait_until([&] { return fs::exists(here / "outside.txt"); }, 10000)) << ::testing::PrintToString(names(here));
  EXPECT_TRUE(fs::is_regular_file(here / "kept.txt"));
  EXPECT_TRUE(fs::exists(from / "outside.txt"));
  ASSERT_TRUE(wait_until([&] { return running_job_count(w) == 0; }));
}

}  // namespace
}  // namespace tw
