// The tab row while a tab is dragged: who passes whom, where the tabs show, how they slide
// and settle, and the strip's side of it (presses, commits, placeholders, edge scrolling).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/tab_layout/live.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/tab_move/dragged_tab.hpp"
#include "tw-app/window/tab_move/tab_drop.hpp"

namespace tw {
namespace {

namespace geo = live_geometry;
using testing::wait_for;

TEST(LiveGeometry, ATabPassesAnotherOnlyBeyondItsMiddle) {
  const std::vector<double> w(4, 150.0);  // A B C D at 0, 152, 304, 456
  struct Case {
    std::size_t dragged;
    double cx;
    std::vector<std::size_t> order;
  };
  const Case cases[] = {
      {1, 229, {0, 1, 2, 3}},    // B's right edge exactly at C's middle
      {1, 229.5, {0, 2, 1, 3}},  // just beyond
      {1, 456, {0, 2, 3, 1}},    // a fast move passes two tabs at once
      {1, 77, {0, 1, 2, 3}},     // the left edge is not yet before A's middle (75)
      {1, 74.5, {1, 0, 2, 3}},
      {0, 0, {0, 1, 2, 3}},
      {3, 0, {3, 0, 1, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geo::reordered(w, c.dragged, c.cx), c.order) << c.dragged << " at " << c.cx;
  EXPECT_EQ(geo::clamp_drag_x(-40, w, 150, 606), 0);
  EXPECT_EQ(geo::clamp_drag_x(900, w, 150, 606), 456);
  EXPECT_NEAR(geo::drag_threshold(150), 11.16, 0.01);
  EXPECT_EQ(geo::drag_threshold(215), 16);
  // A lifted tab takes no room: the others close its gap.
  EXPECT_EQ(geo::slots(w, 1), (std::vector<double>{0, 152, 152, 304}));
  EXPECT_EQ(geo::slide_displacement(152, 0, 200000, 0), 152);
  EXPECT_EQ(geo::slide_displacement(152, 0, 200000, 100000), 38);
  EXPECT_EQ(geo::slide_displacement(152, 0, 200000, 200000), 0);
  EXPECT_EQ(geo::slide_displacement(152, 0, 0, 0), 0);
}

TEST(LiveGeometry, TheRowScrollsNearItsEndsOnlyWhenItOverflows) {
  struct Case {
    double px, width;
    bool overflows;
    double speed;
  };
  const Case cases[] = {
      {10, 500, true, -18}, {490, 500, true, 18}, {40, 500, true, 0},  {460, 500, true, 0},
      {-5, 500, true, -24}, {505, 500, true, 24}, {10, 80, true, 0},   {10, 81, true, -18},
      {10, 500, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(edge_scroll_speed(c.px, c.width, c.overflows), c.speed) << c.px << " " << c.width;
}

TEST(LiveGeometry, ADropLandsBeforeTheFirstTabWhoseMiddleLiesBeyondThePointer) {
  const std::vector<TabSlot> slots{{1, 0, 150}, {2, 152, 150}, {3, 304, 150}};
  EXPECT_EQ(slot_index_at(slots, 230), 2u);
  EXPECT_EQ(slot_index_at(slots, 227), 2u);  // exactly at a middle: after that tab
  EXPECT_EQ(slot_index_at(slots, 400), 3u);
  EXPECT_EQ(slot_index_at(slots, 10), 0u);
  EXPECT_EQ(slot_index_at({}, 10), 0u);
  EXPECT_EQ(saturated_round(12.5), 13);
  EXPECT_EQ(saturated_round(-12.5), -13);
  EXPECT_EQ(saturated_round(1e20), INT_MAX);
  EXPECT_EQ(saturated_round(std::nan("")), 0);
}

TEST(LiveGeometry, TheBarForDropsEndsBeforeTheCaptionButtons) {
  const graphene_rect_t strip = GRAPHENE_RECT_INIT(40, 8, 600, 34);
  const graphene_rect_t drag = GRAPHENE_RECT_INIT(680, 0, 300, 42);
  const graphene_rect_t bar = GRAPHENE_RECT_INIT(0, 0, 1100, 42);
  EXPECT_TRUE(on_tab_bar(strip, drag, bar, 40, 0));
  EXPECT_TRUE(on_tab_bar(strip, drag, bar, 979, 41));
  EXPECT_FALSE(on_tab_bar(strip, drag, bar, 980, 20));  // a caption button
  EXPECT_FALSE(on_tab_bar(strip, drag, bar, 39, 20));
  EXPECT_FALSE(on_tab_bar(strip, drag, bar, 100, 42));
}

// Four tabs of 150 px in a 606 px row, in a real window.
class LiveRow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new());
    row_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_layout_manager(row_, TabLayout::create());
    TabLayout::set_natural_tab_width(layout(), 150);
    for (const char* name : {"A", "B", "C", "D"}) {
      GtkWidget* tab = gtk_label_new(name);
      gtk_widget_set_name(tab, name);
      gtk_box_append(GTK_BOX(row_), tab);
      tabs_.push_back(tab);
    }
    gtk_window_set_child(window_, row_);
    gtk_window_set_default_size(window_, 606, 40);
    gtk_window_present(window_);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(row_) == 606 && gtk_widget_get_mapped(row_); }, 5000));
  }
  void TearDown() override { gtk_window_destroy(window_); }
  TwTabLayout* layout() { return TW_TAB_LAYOUT(gtk_widget_get_layout_manager(row_)); }
  GtkWidget* tab(char name) { return tabs_[std::size_t(name - 'A')]; }
  std::string order() {
    std::string out;
    for (GtkWidget* w : LiveTabLayout::live_order(layout()).value_or(std::vector<GtkWidget*>{}))
      out += gtk_widget_get_name(w);
    return out;
  }
  double shown(char name) { return LiveTabLayout::shown_x(layout(), tab(name)).value_or(-1); }
  // Where the widget is drawn after the next allocation.
  double drawn(char name) {
    gtk_widget_queue_allocate(row_);
    wait_for([] { return false; }, 30);
    graphene_rect_t bounds;
    return gtk_widget_compute_bounds(tab(name), row_, &bounds) ? bounds.origin.x : -1;
  }
  GtkWindow* window_ = nullptr;
  GtkWidget* row_ = nullptr;
  std::vector<GtkWidget*> tabs_;
};

TEST_F(LiveRow, TheDraggedTabReordersWithHysteresisAndSettles) {
  EXPECT_EQ(TabLayout::tab_width(layout()), 150);
  LiveTabLayout::begin_live_layout(layout(), tabs_, tab('B'), 152);
  EXPECT_EQ(order(), "ABCD");
  LiveTabLayout::live_reflow(layout(), 229);
  EXPECT_EQ(order(), "ABCD");
  LiveTabLayout::live_reflow(layout(), 229.5);
  EXPECT_EQ(order(), "ACBD");
  EXPECT_EQ(shown('B'), 229.5);
  EXPECT_EQ(shown('C'), 152);  // no slide with animations off
  EXPECT_EQ(drawn('B'), 230);  // rounded half away from zero
  // Back across C's middle, but not yet by more than the threshold.
  LiveTabLayout::live_reflow(layout(), 226);
  EXPECT_EQ(order(), "ACBD");
  LiveTabLayout::live_reflow(layout(), 218);
  EXPECT_EQ(order(), "ABCD");
  LiveTabLayout::live_reflow(layout(), -40);
  EXPECT_EQ(shown('B'), 0);
  EXPECT_EQ(order(), "BACD");
  LiveTabLayout::live_reflow(layout(), 900);
  EXPECT_EQ(shown('B'), 456);
  EXPECT_EQ(order(), "ACDB");

  // Lifted, the others close up; coming back reopens the gap even without travel.
  LiveTabLayout::lift_dragged_tab(layout());
  EXPECT_EQ(shown('A'), 0);
  EXPECT_EQ(shown('C'), 152);
  EXPECT_EQ(shown('D'), 304);
  LiveTabLayout::live_reflow(layout(), 150);
  EXPECT_FALSE(LiveTabLayout::lifted(layout()));
  EXPECT_EQ(order(), "ABCD");

  int ran = 0;
  LiveTabLayout::settle(layout(), {tab('A'), tab('C'), tab('B'), tab('D')}, [&] { ++ran; });
  EXPECT_TRUE(LiveTabLayout::settling(layout()));
  EXPECT_EQ(ran, 0);  // from an idle, never inside the call
  ASSERT_TRUE(wait_for([&] { return ran == 1; }, 2000));
  // Grabbing the settling tab again drops its completion and keeps its order as the way back.
  LiveTabLayout::begin_live_layout(layout(), tabs_, tab('B'), 304);
  EXPECT_FALSE(LiveTabLayout::settling(layout()));
  LiveTabLayout::stop_live_layout(layout());
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(LiveTabLayout::has_live_state(layout()));
  EXPECT_EQ(drawn('C'), 304);  // packed again in child order
}

TEST_F(LiveRow, ASettleCaughtByANewDragGoesBackToItsOrder) {
  int ran = 0;
  LiveTabLayout::begin_live_layout(layout(), tabs_, tab('B'), 152);
  LiveTabLayout::live_reflow(layout(), 229.5);
  LiveTabLayout::settle(layout(), {tab('A'), tab('C'), tab('B'), tab('D')}, [&] { ++ran; });
  LiveTabLayout::begin_live_layout(layout(), tabs_, tab('B'), 304);
  EXPECT_EQ(order(), "ACBD");  // the given order is not used
  ASSERT_TRUE(LiveTabLayout::base_order(layout()));
  EXPECT_EQ(LiveTabLayout::base_order(layout())->at(1), tab('C'));
  wait_for([] { return false; }, 100);
  EXPECT_EQ(ran, 0);  // dropped without running
  LiveTabLayout::drop_live_state(layout());
}

TEST_F(LiveRow, WithAnimationsTheTabsSlideAndTheCompletionWaitsForThem) {
  g_object_set(gtk_widget_get_settings(row_), "gtk-enable-animations", TRUE, nullptr);
  LiveTabLayout::begin_live_layout(layout(), tabs_, tab('B'), 152);
  LiveTabLayout::live_reflow(layout(), 229.5);
  // C starts where it was shown and eases into its slot.
  EXPECT_GT(shown('C'), 153);
  int ran = 0;
  LiveTabLayout::settle(layout(), {tab('A'), tab('C'), tab('B'), tab('D')}, [&] { ++ran; });
  EXPECT_GT(shown('B'), 229);
  EXPECT_LT(shown('B'), 304);
  ASSERT_TRUE(wait_for([&] { return ran == 1; }, 3000));
  EXPECT_EQ(shown('B'), 304);
  LiveTabLayout::drop_live_state(layout());
  g_object_set(gtk_widget_get_settings(row_), "gtk-enable-animations", FALSE, nullptr);
}

// The strip itself, in a window: what a drag hands back, and the placeholder's place.
class LiveStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new());
    strip_ = TW_TAB_STRIP(g_object_new(TW_TYPE_TAB_STRIP, nullptr));
    TabLayout::set_natural_tab_width(TabStrip::layout(strip_), 150);
    std::vector<TabView> views;
    for (std::uint64_t id = 1; id <= 3; ++id)
      views.push_back({"file:///" + std::to_string(id), "T" + std::to_string(id), "", std::nullopt, id, id == 1, false, art_code(ArtKind::PlainFolder)});
    TabStrip::set_tabs(strip_, views);
    gtk_window_set_child(window_, GTK_WIDGET(strip_));
    gtk_window_set_default_size(window_, 800, 40);
    gtk_window_present(window_);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(GTK_WIDGET(TabStrip::tabs(strip_))) > 400; }, 5000));
  }
  void TearDown() override { gtk_window_destroy(window_); }
  // Strip x of a point in a tab, given in row pixels.
  double strip_x(double row_x) { return row_x - (TabStrip::to_layout_x(strip_, 0)); }
  std::optional<TabMoveCommit> end(bool commit) {
    std::optional<TabMoveCommit> out;
    TabStrip::end_tab_drag(strip_, commit, [&](const TabMoveCommit& c) {
      TabStrip::finish_live_drag(strip_);
      out = c;
    });
    wait_for([&] { return out.has_value(); }, 2000);
    wait_for([] { return false; }, 50);  // the next allocation packs the tabs again
    return out;
  }
  GtkWindow* window_ = nullptr;
  TwTabStrip* strip_ = nullptr;
};

TEST_F(LiveStrip, ADragHandsBackTheTabsThatFollowItOrNothing) {
  const double w = *TabStrip::tab_width_of(strip_, 1);
  ASSERT_GT(w, 0);
  TabStrip::press_tab(strip_, 1, strip_x(40), 5);
  ASSERT_TRUE(TabStrip::pressed_tab(strip_));
  EXPECT_EQ(TabStrip::pressed_tab(strip_)->second.first, 40);
  // A motion for another tab than the pressed one does nothing.
  TabStrip::drag_tab_to(strip_, 2, strip_x(300));
  EXPECT_FALSE(TabStrip::live_drag_active(strip_));
  TabStrip::drag_tab_to(strip_, 1, strip_x(40 + w + 20));
  EXPECT_TRUE(TabStrip::live_drag_active(strip_));
  EXPECT_TRUE(TabStrip::is_dragging_tab(strip_, 1));
  EXPECT_EQ(TabStrip::dragged_tab_id(strip_), 1u);
  EXPECT_FALSE(gtk_widget_get_has_tooltip(TabStrip::tab_widget(strip_, 2)));
  auto commit = end(true);
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->tab, 1u);
  EXPECT_EQ(commit->following, (std::vector<std::uint64_t>{3}));
  EXPECT_FALSE(TabStrip::live_drag_active(strip_));
  EXPECT_FALSE(gtk_widget_has_css_class(TabStrip::tab_widget(strip_, 1), "tab-dragging"));

  // Cancelled after moving: the old order, nothing moves.
  TabStrip::press_tab(strip_, 1, strip_x(40), 5);
  TabStrip::drag_tab_to(strip_, 1, strip_x(40 + 2 * w));
  commit = end(false);
  ASSERT_TRUE(commit);
  EXPECT_FALSE(commit->following);
  // A drop that passed no middle moves nothing either.
  TabStrip::press_tab(strip_, 2, strip_x(w + 2 + 40), 5);
  TabStrip::drag_tab_to(strip_, 2, strip_x(w + 2 + 45));
  commit = end(true);
  ASSERT_TRUE(commit);
  EXPECT_FALSE(commit->following);
}

TEST_F(LiveStrip, TheTabListWaitsForTheDragToEnd) {
  TabStrip::press_tab(strip_, 1, strip_x(40), 5);
  TabStrip::drag_tab_to(strip_, 1, strip_x(60));
  auto views = TabStrip::tab_views(strip_);
  views[0].active = false;
  views[1].active = true;
  views.pop_back();  // a tab closed meanwhile
  TabStrip::set_tabs(strip_, views);
  EXPECT_EQ(TabStrip::tab_views(strip_).size(), 3u);  // no widget removed while live
  EXPECT_TRUE(gtk_widget_has_css_class(TabStrip::tab_widget(strip_, 2), "active"));
  EXPECT_FALSE(gtk_widget_has_css_class(TabStrip::tab_widget(strip_, 1), "active"));
  TabStrip::cancel_live_drag(strip_);
  EXPECT_EQ(TabStrip::tab_views(strip_).size(), 2u);
}

TEST_F(LiveStrip, APlaceholderShowsWhereATabOfAnotherWindowWouldLand) {
  const auto slots = TabStrip::tab_slots(strip_);
  ASSERT_EQ(slots.size(), 3u);
  const TabView foreign{"file:///x", "X", "", std::nullopt, 99, true, false, art_code(ArtKind::PlainFolder)};
  GtkBox* list = TabStrip::tabs(strip_);
  auto children = [&] {
    int n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(list)); c != nullptr; c = gtk_widget_get_next_sibling(c)) ++n;
    return n;
  };
  // Between the first and second tab.
  TabStrip::show_drop_placeholder(strip_, foreign, strip_x(slots[1].x + 10), 0.25);
  EXPECT_TRUE(TabStrip::has_drop_placeholder(strip_));
  EXPECT_EQ(children(), 4);
  EXPECT_FALSE(gtk_widget_has_css_class(TabStrip::tab_widget(strip_, 1), "active"));
  EXPECT_EQ(TabStrip::take_drop_placeholder(strip_), (DropPosition{DropPosition::Kind::Before, 2}));
  EXPECT_EQ(children(), 3);
  EXPECT_TRUE(gtk_widget_has_css_class(TabStrip::tab_widget(strip_, 1), "active"));
  // Past the last tab, and moved along before the drop.
  TabStrip::show_drop_placeholder(strip_, foreign, strip_x(10), 0);
  TabStrip::show_drop_placeholder(strip_, foreign, strip_x(slots[2].x + slots[2].width + 40), 0);
  EXPECT_EQ(children(), 4);
  EXPECT_EQ(TabStrip::take_drop_placeholder(strip_), (DropPosition{DropPosition::Kind::AtEnd, 0}));
  EXPECT_EQ(TabStrip::take_drop_placeholder(strip_), DropPosition{});
  // Leaving: the placeholder goes at once and the others slide back.
  TabStrip::show_drop_placeholder(strip_, foreign, strip_x(5), 0);
  TabStrip::remove_drop_placeholder(strip_);
  EXPECT_EQ(children(), 3);
  EXPECT_TRUE(gtk_widget_has_css_class(TabStrip::tab_widget(strip_, 1), "active"));
  ASSERT_TRUE(wait_for([&] { return !LiveTabLayout::has_live_state(TabStrip::layout(strip_)); }, 2000));
}

TEST(LiveStripScroll, TheRowScrollsWhileTheDraggedTabNearsAnEndAndStopsWithIt) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  auto* strip = TW_TAB_STRIP(g_object_new(TW_TYPE_TAB_STRIP, nullptr));
  std::vector<TabView> views;
  for (std::uint64_t id = 1; id <= 10; ++id)
    views.push_back({"file:///" + std::to_string(id), "T" + std::to_string(id), "", std::nullopt, id, id == 1, false, art_code(ArtKind::PlainFolder)});
  TabStrip::set_tabs(strip, views);
  gtk_window_set_child(window, GTK_WIDGET(strip));
  gtk_window_set_default_size(window, 500, 40);
  gtk_window_present(window);
  GtkAdjustment* adj = nullptr;
  for (GtkWidget* w = GTK_WIDGET(TabStrip::tabs(strip)); w != nullptr && adj == nullptr; w = gtk_widget_get_parent(w))
    if (GTK_IS_SCROLLED_WINDOW(w)) adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(w));
  ASSERT_NE(adj, nullptr);
  ASSERT_TRUE(wait_for([&] {
    return gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj) > 100;
  }, 5000));
  const double width = gtk_widget_get_width(GTK_WIDGET(strip));
  TabStrip::press_tab(strip, 1, 20, 5);
  TabStrip::drag_tab_to(strip, 1, width - 5);
  ASSERT_TRUE(wait_for([&] { return gtk_adjustment_get_value(adj) > 40; }, 3000));
  // The dragged tab stays under the pointer as the row moves beneath it.
  EXPECT_TRUE(TabStrip::is_dragging_tab(strip, 1));
  TabStrip::stop_edge_scroll(strip);
  const double stopped = gtk_adjustment_get_value(adj);
  wait_for([] { return false; }, 150);
  EXPECT_EQ(gtk_adjustment_get_value(adj), stopped);
  // Back at the start edge the row scrolls back, and stops at its lower end.
  TabStrip::drag_tab_to(strip, 1, 5);
  ASSERT_TRUE(wait_for([&] { return gtk_adjustment_get_value(adj) == gtk_adjustment_get_lower(adj); }, 5000));
  TabStrip::cancel_live_drag(strip);
  TabStrip::stop_edge_scroll(strip);
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
