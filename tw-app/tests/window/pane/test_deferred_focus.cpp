// The focus and scroll steps that wait for the views' rows, in a real window over real
// folders: the settle step after a listing, the after-paint step that brings a restored
// selection into view, and the arrival item.
#include <filesystem>
#include <format>
#include <fstream>

#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/support/have_xdotool.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {
namespace {

class DeferredFocus : public PaneWindowTest {
 protected:
  // A folder of `count` files named 000.txt, 001.txt ...
  fs::path numbered(const char* name, int count) {
    const fs::path dir = folder_ / name;
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) std::ofstream(dir / std::format("{:03}.txt", i)) << i;
    return dir;
  }
  TwBrowserWindow* shown_at(const fs::path& dir, guint count) {
    TwBrowserWindow* window = open_at(dir, count);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(wait_until([&] { return !pane(window).visible_positions().empty(); }));
    return window;
  }
  // The view's inner list holds the keyboard focus, no item of it (as after focusing an empty
  // listing whose items came later).
  static void focus_view_only(TwBrowserWindow* window) {
    GtkWidget* list = pane(window).items_view();
    for (GtkWidget* c = gtk_widget_get_first_child(list); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_LIST_VIEW(c)) list = c;
    gtk_root_set_focus(GTK_ROOT(window), list);
  }
  static TwFolderPane* pane_widget(TwBrowserWindow* window) { return active_pane(BrowserWindow::of(window)); }
  static double scroll(TwBrowserWindow* window) { return pane(window).scroll_position(); }
  // 290.txt selected, off screen below, the view at its top.
  static bool far_item_selected_at_top(TwBrowserWindow* window, const fs::path& dir) {
    FolderPane& p = pane(window);
    p.select_uris({uri_of(dir / "290.txt")});
    p.restore_scroll(0);
    return wait_until([&] { return p.position_on_screen(0); }) && !p.position_on_screen(290);
  }
  static void select_only(FolderPane& p, guint position) {
    gtk_selection_model_select_item(p.model().selection(), position, TRUE);
  }
};

TEST_F(DeferredFocus, SettlingPutsTheFocusOnARowOnScreenWithoutScrolling) {
  const fs::path dir = numbered("many", 120);
  TwBrowserWindow* window = shown_at(dir, 120);
  FolderPane& p = pane(window);
  p.restore_scroll(0);
  ASSERT_TRUE(wait_until([&] { return p.position_on_screen(0); }));

  struct Case {
    const char* what;
    std::optional<guint> selected;
    guint focused;
  };
  const Case cases[] = {
      {"nothing selected: the first row on screen", std::nullopt, 0},
      {"a selected row on screen", 3, 3},
      {"a selection off screen: the first row on screen, no scrolling", 110, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gtk_selection_model_unselect_all(p.model().selection());
    if (c.selected) select_only(p, *c.selected);
    focus_view_only(window);
    ASSERT_EQ(p.focused_position(), std::nullopt);
    const double before = scroll(window);
    unsigned counter = 30;
    EXPECT_FALSE(settle_focus_tick(p, counter)) << "one run settles it";
    EXPECT_EQ(counter, 29u);
    EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(c.focused); }));
    EXPECT_EQ(scroll(window), before);
  }

  // An item that has the focus already keeps it.
  p.focus_item_quietly(5);
  ASSERT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(5); }));
  unsigned counter = 30;
  EXPECT_FALSE(settle_focus_tick(p, counter));
  EXPECT_EQ(p.focused_position(), std::optional<guint>(5));

  // The timer form does the same once the view has the focus on no item.
  gtk_selection_model_unselect_all(p.model().selection());
  focus_view_only(window);
  schedule_settle_focus(pane_widget(window));
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(0); }));
}

// A group heading that holds the focus is no "view without a focused item": a reload's settle
// step leaves it there.
TEST_F(DeferredFocus, SettlingLeavesAFocusedGroupHeadingAlone) {
  const fs::path dir = folder_ / "kinds";
  fs::create_directories(dir);
  for (const char* name : {"a.png", "b.png", "c.txt", "d.txt"}) std::ofstream(dir / name) << name;
  TwBrowserWindow* window = shown_at(dir, 4);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  activate(window, "view", g_variant_new_string("medium"));
  activate(window, "group-by", g_variant_new_string("type"));
  TwIconView* icons = FolderPaneWidget::icon_view(pane_widget(window));
  ASSERT_TRUE(wait_until([&] { return IconView::grouped(icons) != nullptr && !p.visible_positions().empty(); }));
  TwGroupSlot* heading = GroupedSelection::heading_slot(IconView::grouped(icons), 1);
  ASSERT_NE(heading, nullptr);
  focus_group_heading(w, heading);
  ASSERT_TRUE(wait_until([&] { return focused_group_heading(w) == heading; }));
  ASSERT_EQ(p.focused_position(), std::nullopt);
  unsigned counter = 30;
  EXPECT_FALSE(settle_focus_tick(p, counter));
  EXPECT_EQ(focused_group_heading(w), heading);
  EXPECT_EQ(p.focused_position(), std::nullopt);
}

TEST_F(DeferredFocus, SettlingWaitsForRowsWhileRunsAreLeft) {
  const fs::path dir = folder_ / "empty";
  fs::create_directories(dir);
  TwBrowserWindow* window = shown_at(numbered("one", 1), 1);
  FolderPane& p = pane(window);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(dir) && p.note_says_empty(); }));
  focus_view_only(window);
  unsigned counter = 30;
  EXPECT_TRUE(settle_focus_tick(p, counter)) << "no row yet: the timeout runs on";
  EXPECT_EQ(counter, 29u);
  counter = 1;
  EXPECT_FALSE(settle_focus_tick(p, counter)) << "the last run gives up";
  EXPECT_EQ(counter, 0u);
  EXPECT_FALSE(settle_focus_tick(p, counter)) << "the counter stays at 0";
  EXPECT_EQ(counter, 0u);
  // Focus elsewhere ends the step at once.
  gtk_root_set_focus(GTK_ROOT(window), nullptr);
  counter = 30;
  EXPECT_FALSE(settle_focus_tick(p, counter));
}

TEST_F(DeferredFocus, TheAfterPaintStepEndsWithItsListingAndItsSelection) {
  const fs::path dir = numbered("many", 200);
  TwBrowserWindow* window = shown_at(dir, 200);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  const std::uint64_t generation = p.loading()->generation();
  // The scroll restore of the listing's arrival watches the view for 250 ms: let it end. The
  // focus settling of the arrival scrolls to an item it focuses until one has the focus: on a
  // busy machine it may still run, so wait for it too.
  wait_until([] { return false; }, 400);
  ASSERT_TRUE(wait_until([&] { return p.focused_position().has_value() || !p.view_has_focus(); }));

  struct Case {
    const char* what;
    std::optional<guint> selected;
    std::uint64_t generation;
    unsigned repeats;
    bool rename;
    KeepSelectionNext next;
    bool input_since = false;
  };
  const Case cases[] = {
      {"nothing selected", std::nullopt, generation, 0, true, KeepSelectionNext::Stop},
      {"a newer listing", 190, generation + 1, 0, true, KeepSelectionNext::Stop},
      {"already on screen", 2, generation, 0, false, KeepSelectionNext::Stop},
      {"on screen, then the name editor", 2, generation, 0, true, KeepSelectionNext::Rename},
      {"off screen: scroll and watch", 190, generation, 0, false, KeepSelectionNext::Watch},
      {"off screen after ten paints: give up", 190, generation, 9, true, KeepSelectionNext::Rename},
      {"off screen, but the user did something", 190, generation, 0, true, KeepSelectionNext::Stop, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gtk_adjustment_set_value(p.scroll_adjustment(), 0);
    ASSERT_TRUE(wait_until([&] { return p.position_on_screen(0); }));
    gtk_selection_model_unselect_all(p.model().selection());
    if (c.selected) select_only(p, *c.selected);
    const std::uint64_t input = input_generation(w);
    KeepSelectionStep step{pane_widget(window), c.generation, c.repeats, c.rename, c.input_since ? input - 1 : input};
    EXPECT_EQ(keep_selection_in_view_after_paint(w, step), c.next);
    EXPECT_EQ(step.repeats, c.repeats + 1);
    // Watching means a scroll toward the item was asked for.
    if (c.next == KeepSelectionNext::Watch) {
      EXPECT_TRUE(wait_until([&] { return p.position_on_screen(*c.selected); }));
    }
  }
}

TEST_F(DeferredFocus, ARefreshBringsTheRestoredSelectionIntoView) {
  const fs::path dir = numbered("many", 300);
  TwBrowserWindow* window = shown_at(dir, 300);
  FolderPane& p = pane(window);
  ASSERT_TRUE(far_item_selected_at_top(window, dir));
  activate(window, "refresh");
  EXPECT_TRUE(wait_until([&] { return p.position_on_screen(290); }));
  EXPECT_EQ(p.selected_uris(), std::vector<std::string>{uri_of(dir / "290.txt")});
}

// A wheel turn over the list while the refreshed selection is being brought into view: the view
// stays where the user put it instead of jumping back to the item.
TEST_F(DeferredFocus, AScrollDuringTheRevealLeavesTheViewToTheUser) {
  if (!testing::have_xdotool() || !testing::press_detail::on_x11()) GTEST_SKIP() << "needs xdotool under X";
  const fs::path dir = numbered("many", 300);
  TwBrowserWindow* window = shown_at(dir, 300);
  FolderPane& p = pane(window);
  ASSERT_TRUE(far_item_selected_at_top(window, dir));

  // The pointer rests over the list, where the wheel turns it.
  GtkWidget* list = p.items_view();
  GtkNative* native = gtk_widget_get_native(list);
  const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(list) / 2.0F, gtk_widget_get_height(list) / 2.0F);
  graphene_point_t at{};
  ASSERT_TRUE(gtk_widget_compute_point(list, GTK_WIDGET(native), &middle, &at));
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
  ASSERT_TRUE(testing::press_detail::run("mousemove --sync --window " + xid + " " + std::to_string(int(at.x + sx)) + " " +
                                         std::to_string(int(at.y + sy))));

  const std::uint64_t before = p.loading()->generation();
  activate(window, "refresh");
  // The refreshed listing is applied and its reveal is armed; no frame is painted yet.
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!(p.loading()->generation() != before && p.loading()->state() == LoadState::Settled) &&
         g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(500);
  }
  ASSERT_EQ(p.loading()->state(), LoadState::Settled);
  const std::uint64_t input = input_generation(BrowserWindow::of(window));
  // Sent while the main loop waits: the wheel comes before the next frame.
  ASSERT_TRUE(testing::press_detail::run("click 5"));
  ASSERT_TRUE(wait_until([&] { return input_generation(BrowserWindow::of(window)) != input; }));
  wait_until([] { return false; }, 600);
  EXPECT_FALSE(p.position_on_screen(290)) << "the view jumped back to the selected item";
  EXPECT_LT(p.scroll_position(), gtk_adjustment_get_upper(p.scroll_adjustment()) / 2)
      << "the wheel moved the view a step, not to the end";
  EXPECT_EQ(p.selected_uris(), std::vector<std::string>{uri_of(dir / "290.txt")});
}

TEST_F(DeferredFocus, TheArrivalItemIsSelectedOnlyWhenListed) {
  const fs::path dir = numbered("few", 5);
  TwBrowserWindow* window = shown_at(dir, 5);
  FolderPane& p = pane(window);
  p.select_uris({uri_of(dir / "001.txt")});
  EXPECT_FALSE(focus_arrival_item(p, uri_of(dir / "gone.txt")));
  EXPECT_EQ(p.selected_uris(), std::vector<std::string>{uri_of(dir / "001.txt")}) << "a missing item changes nothing";
  EXPECT_TRUE(focus_arrival_item(p, uri_of(dir / "003.txt")));
  EXPECT_EQ(p.selected_uris(), std::vector<std::string>{uri_of(dir / "003.txt")});
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(3); }));

  // Going up lands on the folder that was left.
  const fs::path child = dir / "zz-child";
  fs::create_directories(child);
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 6; }));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(child)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(child); }));
  activate(window, "up");
  ASSERT_TRUE(wait_until([&] { return p.listed_address() == uri_of(dir) && p.item_count() == 6; }));
  EXPECT_TRUE(wait_until([&] { return p.selected_uris() == std::vector<std::string>{uri_of(child)}; }));
}

}  // namespace
}  // namespace tw
