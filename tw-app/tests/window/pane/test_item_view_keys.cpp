// The items view's own arrows: the first Up or Down after a listing in the details view, and Up
// and Down through the rows of a plain icon grid, which keep the column the focus came from when
// a short last row pulled it aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/item_view_keys.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/tests/window/item_cells.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"

namespace tw {
namespace {

TEST(ItemViewKeys, PlainGridRowsKeepTheirColumn) {
  struct Case {
    guint from, count, columns;
    std::optional<std::uint32_t> kept;
    bool down;
    std::optional<guint> target;
  } cases[] = {
      {6, 10, 4, std::nullopt, true, 9},  // row 2 has no column 2: the last item
      {9, 10, 4, 2u, false, 6},           // and back to the column it came from
      {9, 10, 4, std::nullopt, false, 5},  // without it, the item's own column
      {9, 10, 4, 2u, true, std::nullopt},  // the last row
      {1, 10, 4, std::nullopt, true, 5},
      {5, 10, 4, 1u, true, 9},
      {9, 10, 4, 1u, false, 5},
      {5, 10, 4, 1u, false, 1},
      {2, 10, 4, std::nullopt, false, std::nullopt},  // the first row
      {0, 3, 0, std::nullopt, true, 1},               // a grid reporting no columns has one
      {0, 0, 4, std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<GridColumnMove> move = plain_grid_target(c.from, c.count, c.columns, c.kept, c.down);
    ASSERT_EQ(move.has_value(), c.target.has_value()) << c.from << (c.down ? " down" : " up");
    if (move) {
      EXPECT_EQ(move->target, *c.target) << c.from << (c.down ? " down" : " up");
    }
  }
}

TEST(ItemViewKeys, FirstArrowStaysInsideTheItems) {
  struct Case {
    guint from, count;
    bool down;
    std::optional<guint> target;
  } cases[] = {{0, 5, true, 1u}, {0, 5, false, 0u}, {4, 5, true, 4u}, {3, 5, false, 2u}, {0, 0, true, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(first_arrow_target(c.from, c.count, c.down), c.target) << c.from;
}

class ItemViewKeysWindow : public PaneWindowTest {
 protected:
  static bool press(TwBrowserWindow* window, guint keyval, GdkModifierType modifiers = GdkModifierType(0)) {
    FolderPane& p = pane(window);
    return items_view_key_pressed(BrowserWindow::of(window), BrowserWindow::of(window).parts().folder_pane,
                                  p.items_view(), nullptr, nullptr, keyval, modifiers);
  }
  bool focused_alone(TwBrowserWindow* window, guint position) {
    return wait_until([&] {
      return pane(window).focused_position() == position &&
             pane(window).selected_positions() == std::vector<guint>{position};
    });
  }
  static void make_files(const fs::path& dir, guint count) {
    fs::create_directories(dir);
    for (guint i = 0; i < count; ++i) std::ofstream(dir / ("item" + std::to_string(100 + i))) << "x";
  }
  // A shown window over a new folder of that many items, in the view.
  TwBrowserWindow* open_in(const char* name, guint count, const char* view) {
    make_files(folder_ / name, count);
    TwBrowserWindow* window = open_at(folder_ / name, count);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    activate(window, "view", g_variant_new_string(view));
    return window;
  }
};

TEST_F(ItemViewKeysWindow, UpAndDownInAnIconGridKeepTheColumnPastAShortLastRow) {
  // The grid's columns come from the window's width, so they are read first over a full folder.
  TwBrowserWindow* window = open_in("wide", 40, "medium");
  TwIconView* icons = FolderPaneWidget::icon_view(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_NE(icons, nullptr);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(icons));
  // The grid fits its columns once it has the window's width.
  ASSERT_TRUE(wait_until([&] {
    return pane(window).items_view() == grid && gtk_grid_view_get_max_columns(IconView::grid(icons)) >= 2;
  }));
  const guint c = gtk_grid_view_get_max_columns(IconView::grid(icons));

  // Two full rows and one item in the third.
  make_files(folder_ / "short", 2 * c + 1);
  test::date_back(folder_ / "short");
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder_ / "short")), std::nullopt);
  ASSERT_TRUE(listed(window, folder_ / "short", 2 * c + 1))
      << pane(window).listed_address() << " " << pane(window).item_count() << " " << c;
  // Each folder keeps its own view.
  activate(window, "view", g_variant_new_string("medium"));
  ASSERT_TRUE(wait_until([&] {
    return pane(window).items_view() == grid && gtk_grid_view_get_max_columns(IconView::grid(icons)) == c;
  }));
  pane(window).focus_items();
  const guint last_column = 2 * c - 1;
  pane(window).scroll_to_position(last_column, kScrollFocus | kScrollSelect);
  ASSERT_TRUE(focused_alone(window, last_column));

  EXPECT_TRUE(press(window, GDK_KEY_Down));
  EXPECT_TRUE(focused_alone(window, 2 * c));
  EXPECT_TRUE(press(window, GDK_KEY_Up));
  EXPECT_TRUE(focused_alone(window, last_column)) << "went to " << pane(window).focused_position().value_or(999);
  EXPECT_TRUE(press(window, GDK_KEY_KP_Down));
  EXPECT_TRUE(focused_alone(window, 2 * c));
  // The last row: the key is taken and nothing moves.
  EXPECT_TRUE(press(window, GDK_KEY_Down));
  EXPECT_TRUE(focused_alone(window, 2 * c));
  // Shift leaves the key to the grid.
  EXPECT_FALSE(press(window, GDK_KEY_Up, GDK_SHIFT_MASK));
  EXPECT_EQ(pane_input_state(BrowserWindow::of(window)).last_key_modifiers, GDK_SHIFT_MASK);
  EXPECT_EQ(gtk_grid_view_get_max_columns(IconView::grid(icons)), c);
}

// A middle click on a folder while a name prefix is being typed opens the folder in a tab and
// ends the typing; while a dialog of the window is open it opens nothing.
TEST_F(ItemViewKeysWindow, AMiddleClickEndsTypingAndWaitsForTheWindowsDialog) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path place = folder_ / "places";
  for (const char* name : {"alpha", "beta", "gamma"}) fs::create_directories(place / name);
  TwBrowserWindow* window = open_at(place, 3);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  activate(window, "view", g_variant_new_string("details"));
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* name = nullptr;
  ASSERT_TRUE(wait_until([&] { return (name = testing::mapped_name_label(w.parts().folder_pane, 0)) != nullptr; }));
  const auto middle_click_first = [&] {
    GtkWidget* label = testing::mapped_name_label(w.parts().folder_pane, 0);
    return label != nullptr &&
           testing::pointer_to(label, gtk_widget_get_width(label) / 2.0 + 1, gtk_widget_get_height(label) / 2.0) &&
           testing::pointer_to(label, gtk_widget_get_width(label) / 2.0, gtk_widget_get_height(label) / 2.0) &&
           testing::xdotool("click 2");
  };
  const int tabs = w.tab_count();

  // A small window of this one's beside the rows, as its dialogs stand (GTK itself keeps the
  // pointer from a window under a modal one).
  GtkWidget* modal = gtk_window_new();
  gtk_window_set_transient_for(GTK_WINDOW(modal), GTK_WINDOW(window));
  gtk_window_set_default_size(GTK_WINDOW(modal), 40, 40);
  gtk_window_present(GTK_WINDOW(modal));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(modal); }));
  ASSERT_TRUE(middle_click_first());
  testing::wait_for([] { return false; }, 400);
  EXPECT_EQ(w.tab_count(), tabs) << "a tab opened under a dialog of the window";
  gtk_window_destroy(GTK_WINDOW(modal));
  ASSERT_TRUE(wait_until([&] { return !is_blocked_by_dialog(w); }));

  pane(window).focus_items();
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers g"));
  ASSERT_TRUE(wait_until([&] { return type_to_select_typing(w); })) << "typing to select";
  ASSERT_TRUE(middle_click_first());
  ASSERT_TRUE(wait_until([&] { return w.tab_count() == tabs + 1; })) << "no tab opened";
  EXPECT_FALSE(type_to_select_typing(w)) << "the typed prefix outlived the middle click";
}

TEST_F(ItemViewKeysWindow, TheFirstArrowAfterAListingSelectsAsItMovesAndOnlyOnce) {
  TwBrowserWindow* window = open_in("list", 4, "details");
  ASSERT_TRUE(wait_until([&] { return GTK_IS_COLUMN_VIEW(pane(window).items_view()); }));
  pane(window).focus_items();
  pane(window).scroll_to_position(0, kScrollFocus);
  ASSERT_TRUE(wait_until([&] { return pane(window).focused_position() == 0u; }));
  gtk_selection_model_unselect_all(pane(window).model().selection());
  ASSERT_TRUE(pane(window).selected_positions().empty());

  PaneInputState& state = pane_input_state(BrowserWindow::of(window));
  // Ctrl leaves it to the view, and takes it all the same.
  state.pending_arrow = 0u;
  EXPECT_FALSE(press(window, GDK_KEY_Down, GDK_CONTROL_MASK));
  EXPECT_FALSE(state.pending_arrow);
  EXPECT_EQ(state.last_key_modifiers, GDK_CONTROL_MASK);
  EXPECT_TRUE(pane(window).selected_positions().empty());

  state.pending_arrow = 0u;
  EXPECT_TRUE(press(window, GDK_KEY_Down));
  EXPECT_TRUE(focused_alone(window, 1));
  EXPECT_FALSE(state.pending_arrow);
  EXPECT_EQ(state.last_key_modifiers, GdkModifierType(0));
}

// Real keys through the X server on the focused items view of a shown window.
class GroupedDetailsKeys : public ItemViewKeysWindow {
 protected:
  // A details view grouped by name: "0 – 9" (7seven), "A – H" (apple, banana), "I – P" (kiwi) and
  // "Q – Z" (quince, rye).
  TwBrowserWindow* grouped_details() {
    const fs::path dir = folder_ / "grouped";
    fs::create_directories(dir);
    for (const char* name : {"7seven", "apple", "banana", "kiwi", "quince", "rye"}) std::ofstream(dir / name) << "x";
    TwBrowserWindow* window = open_at(dir, 6);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    activate(window, "view", g_variant_new_string("details"));
    activate(window, "group-by", g_variant_new_string("name"));
    EXPECT_TRUE(wait_until([&] { return grouped(window) != nullptr && GroupedSelection::heading_slot(grouped(window), 3); }));
    testing::wait_for([] { return false; }, 300);
    return window;
  }
  static TwGroupedSelection* grouped(TwBrowserWindow* window) {
    TwDetailsView* details = FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
    return details != nullptr ? DetailsView::grouped_selection(details) : nullptr;
  }
  // Focuses an item alone and sends the keys to the window.
  static bool keys_from(TwBrowserWindow* window, guint position, const std::string& keys) {
    pane(window).focus_items();
    pane(window).scroll_to_position(position, kScrollFocus | kScrollSelect);
    if (!wait_until([&] { return pane(window).focused_position() == position; })) return false;
    testing::wait_for([] { return false; }, 100);
    return testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))) &&
           testing::xdotool("key --clearmodifiers " + keys);
  }
  static bool selected_is(TwBrowserWindow* window, const std::vector<guint>& wanted) {
    return wait_until([&] { return pane(window).selected_positions() == wanted; });
  }
};

TEST_F(GroupedDetailsKeys, HomeAndEndGoToTheFirstAndLastItemOfTheShownGroups) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = grouped_details();
  ASSERT_NE(grouped(window), nullptr);
  // A collapsed first and last group hold no target.
  group_slot::set_collapsed(GroupedSelection::heading_slot(grouped(window), 0), true);
  group_slot::set_collapsed(GroupedSelection::heading_slot(grouped(window), 3), true);
  testing::wait_for([] { return false; }, 200);
  struct Case {
    guint from;
    const char* keys;
    guint focus;
    std::vector<guint> selected;
  } cases[] = {
      {2, "Home", 1, {1}},
      {1, "End", 3, {3}},
      {3, "shift+Home", 1, {1, 2, 3}},
      {1, "shift+End", 3, {1, 2, 3}},
      {2, "ctrl+Home", 1, {2}},  // the focus moves alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(keys_from(window, c.from, c.keys));
    EXPECT_TRUE(wait_until([&] { return pane(window).focused_position() == c.focus; }))
        << "focus at " << pane(window).focused_position().value_or(999) << " heading "
        << (focused_group_heading(BrowserWindow::of(window)) != nullptr);
    EXPECT_TRUE(selected_is(window, c.selected)) << pane(window).selected_positions().size();
  }
}

TEST_F(GroupedDetailsKeys, ArrowsOntoAHeadingSelectItsGroup) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = grouped_details();
  ASSERT_NE(grouped(window), nullptr);
  // Down from kiwi lands on the last heading: quince and rye.
  ASSERT_TRUE(keys_from(window, 3, "Down"));
  EXPECT_TRUE(wait_until([&] { return focused_group_heading(BrowserWindow::of(window)) != nullptr; }));
  EXPECT_TRUE(selected_is(window, {4, 5}));
  // Up from quince lands on the same heading again.
  ASSERT_TRUE(keys_from(window, 4, "Up"));
  EXPECT_TRUE(selected_is(window, {4, 5}));
  // With Shift the group is added.
  ASSERT_TRUE(keys_from(window, 0, "shift+Down"));
  EXPECT_TRUE(selected_is(window, {0, 1, 2}));
}

// Shift onto a heading extends from the anchor over the heading's group and drops the rest: Down
// onto "Q - Z" selects that group and anchors at quince; Shift+Up twice reaches over kiwi onto
// the "I - P" heading, which leaves rye out of the range.
TEST_F(GroupedDetailsKeys, ShiftOntoAHeadingExtendsFromTheAnchor) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = grouped_details();
  ASSERT_NE(grouped(window), nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  TwGroupSlot* q_heading = GroupedSelection::heading_slot(grouped(window), 3);
  TwGroupSlot* i_heading = GroupedSelection::heading_slot(grouped(window), 2);
  ASSERT_TRUE(keys_from(window, 3, "Down"));
  ASSERT_TRUE(wait_until([&] { return focused_group_heading(w) == q_heading; }));
  ASSERT_TRUE(selected_is(window, {4, 5}));
  ASSERT_EQ(GroupedSelection::anchor(grouped(window)), std::optional<std::uint32_t>(4));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers shift+Up"));
  ASSERT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(3); }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers shift+Up"));
  EXPECT_TRUE(wait_until([&] { return focused_group_heading(w) == i_heading; }));
  EXPECT_TRUE(selected_is(window, {3, 4})) << "selected " << p.selected_positions().size();
}

TEST_F(GroupedDetailsKeys, EscapeEndsTypingFirstAndThenClearsTheSelection) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = grouped_details();
  ASSERT_TRUE(keys_from(window, 5, "q u"));
  ASSERT_TRUE(selected_is(window, {4}));
  ASSERT_TRUE(type_to_select_typing(BrowserWindow::of(window)));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Escape"));
  EXPECT_TRUE(wait_until([&] { return !type_to_select_typing(BrowserWindow::of(window)); }));
  EXPECT_TRUE(selected_is(window, {4}));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Escape"));
  EXPECT_TRUE(selected_is(window, {}));
}

// Typed letters never choose an item of a collapsed group: "r" finds rye only while "Q – Z"
// is open.
TEST_F(GroupedDetailsKeys, TypingSkipsTheItemsOfACollapsedGroup) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = grouped_details();
  ASSERT_NE(grouped(window), nullptr);
  group_slot::set_collapsed(GroupedSelection::heading_slot(grouped(window), 3), true);
  testing::wait_for([] { return false; }, 200);
  ASSERT_TRUE(keys_from(window, 1, "r"));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(pane(window).selected_positions(), std::vector<guint>{1}) << "rye is hidden";
  EXPECT_EQ(gtk_label_get_text(StatusBar::typeahead_hint(BrowserWindow::of(window).parts().status_bar)),
            std::string("No name starts with \u201cr\u201d"));
  testing::wait_for([] { return false; }, 1100);
  group_slot::set_collapsed(GroupedSelection::heading_slot(grouped(window), 3), false);
  testing::wait_for([] { return false; }, 200);
  ASSERT_TRUE(keys_from(window, 1, "r"));
  EXPECT_TRUE(selected_is(window, {5}));
}

}  // namespace
}  // namespace tw
