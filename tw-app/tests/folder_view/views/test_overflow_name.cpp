// The whole name of a selected, focused icon, in a real icon view.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tw-app/folder_view/cells/overflow_name.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"

namespace tw {
namespace {

const std::string kLong = "aaa a name long enough to wrap over many lines under its icon, far past two of them.txt";

int height_for(GtkWidget* widget, int width) {
  int natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr, nullptr);
  return natural;
}

std::vector<guint> child_positions(GtkWidget* grid) {
  std::vector<guint> out;
  for (GtkWidget* c = gtk_widget_get_first_child(grid); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    GtkWidget* first = gtk_widget_get_first_child(c);
    if (first == nullptr || !TW_IS_FILE_CELL(first)) continue;
    if (GtkListItem* li = file_cell::list_item(TW_FILE_CELL(first))) out.push_back(gtk_list_item_get_position(li));
  }
  return out;
}

TEST(OverflowName, WholeNameShowsWhileSelectedAndFocusedAndRowsKeepTheirOrder) {
  PaneFixture f;
  write_file(f.dir + "/" + kLong, "x");
  write_file(f.dir + "/aab.txt", "x");
  for (int i = 0; i < 20; ++i) write_file(f.dir + "/file" + std::to_string(10 + i) + ".txt", "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  TwFileCell* cell = cell_named(grid, kLong);
  ASSERT_NE(cell, nullptr);
  GtkWidget* host = file_cell::cell_name_host(cell);
  ASSERT_TRUE(TW_IS_OVERFLOW_NAME(host));
  auto* name = TW_OVERFLOW_NAME(host);
  GtkWidget* label = GTK_WIDGET(file_cell::name_label(cell));
  // Once the columns are fitted to the width.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(host) > 0 && gtk_widget_get_width(host) < 300; }));
  int width = gtk_widget_get_width(host);

  // Two lines less 2 pixels; a one-line name keeps its own height.
  EXPECT_EQ(gtk_label_get_lines(GTK_LABEL(label)), 2);
  EXPECT_EQ(height_for(host, width), height_for(label, width) - 2);
  TwFileCell* short_cell = cell_named(grid, "aab.txt");
  GtkWidget* short_host = file_cell::cell_name_host(short_cell);
  EXPECT_EQ(height_for(short_host, width), height_for(GTK_WIDGET(file_cell::name_label(short_cell)), width));

  // Selected without the keyboard: two lines.
  gtk_widget_grab_focus(f.elsewhere);
  GtkWidget* item = gtk_widget_get_parent(GTK_WIDGET(cell));
  gtk_selection_model_select_item(f.model.selection(), 0, TRUE);
  spin();
  EXPECT_FALSE(OverflowName::whole_name(name));

  // Selected and focused: all lines, drawn last, over the row below with a backdrop.
  gtk_widget_grab_focus(item);
  spin();
  ASSERT_TRUE(wait_until([&] { return OverflowName::raised(name); }));
  EXPECT_TRUE(OverflowName::whole_name(name));
  EXPECT_EQ(gtk_label_get_lines(GTK_LABEL(label)), 255);
  EXPECT_EQ(gtk_widget_get_last_child(grid), item);
  EXPECT_FALSE(OverflowName::last_row(name));
  EXPECT_LT(height_for(host, width), height_for(label, width)) << "outside the last row the cell keeps two lines";
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_child_visible(OverflowName::backdrop(name)); }));
  EXPECT_TRUE(gtk_widget_has_css_class(OverflowName::item_box(name), "whole-name"));
  render(f.window, f.dir + "/whole-name.png");

  // Focus elsewhere: two lines again and the grid's children back in item order.
  gtk_widget_grab_focus(f.elsewhere);
  ASSERT_TRUE(wait_until([&] { return !OverflowName::raised(name); }));
  EXPECT_FALSE(OverflowName::whole_name(name));
  EXPECT_EQ(gtk_label_get_lines(GTK_LABEL(label)), 2);
  EXPECT_FALSE(gtk_widget_get_child_visible(OverflowName::backdrop(name)));
  std::vector<guint> positions = child_positions(grid);
  EXPECT_TRUE(std::ranges::is_sorted(positions));
}

// A cell given another name in place, as a rebind does, lays it out again every time: from one
// line to two, back, and to two again.
TEST(OverflowName, ANameChangedInPlaceIsMeasuredAgainEachTime) {
  PaneFixture f;
  write_file(f.dir + "/aab.txt", "x");
  for (int i = 0; i < 12; ++i) write_file(f.dir + "/file" + std::to_string(10 + i) + ".txt", "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  TwFileCell* cell = cell_named(grid, "aab.txt");
  ASSERT_NE(cell, nullptr);
  GtkWidget* host = file_cell::cell_name_host(cell);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(host) > 0 && gtk_widget_get_width(host) < 300; }));
  spin();
  const int one_line = gtk_widget_get_height(host);
  ASSERT_GT(one_line, 0);
  const std::vector<std::string> none;
  file_cell::show_name(cell, kLong, none);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(host) > one_line; })) << "two lines";
  spin();
  const int two_lines = gtk_widget_get_height(host);
  EXPECT_LT(two_lines, 3 * one_line) << "no more than two lines";
  file_cell::show_name(cell, "aab.txt", none);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(host) == one_line; }));
  file_cell::show_name(cell, "zzz " + kLong, none);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(host) == two_lines; }));
}

// The grid also measures each name at other widths than its own; those heights must be the
// label's own for that width (the host takes 2 pixels off a name of two lines or more).
TEST(OverflowName, HeightsAtOtherWidthsAreTheLabelsOwn) {
  PaneFixture f;
  const std::string names[] = {"aab.txt", kLong, "a name of two lines.txt", "one\ntwo.txt"};
  for (const std::string& n : names) write_file(f.dir + "/" + n, "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  for (const std::string& n : names) {
    TwFileCell* cell = cell_named(grid, n);
    ASSERT_NE(cell, nullptr) << n;
    GtkWidget* host = file_cell::cell_name_host(cell);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(host) > 0 && gtk_widget_get_width(host) < 300; }));
    spin();
    const int width = gtk_widget_get_width(host);
    std::vector<std::pair<int, int>> got;
    for (int w : {width / 3, width / 2, width - 7, width + 9, 2 * width, 6 * width}) got.emplace_back(w, height_for(host, w));
    GtkWidget* label = GTK_WIDGET(file_cell::name_label(cell));
    for (auto [w, h] : got) {
      const int own = height_for(label, w);
      EXPECT_TRUE(h == own || h == own - 2) << n << " at " << w << ": " << h << " against " << own;
    }
  }
}

// A cell unmapped and mapped again under its grid child, as a fling does to every cell it
// reuses, still shows the whole name when its item is selected and focused.
TEST(OverflowName, AMappedAgainCellStillShowsTheWholeNameOnFocus) {
  PaneFixture f;
  write_file(f.dir + "/" + kLong, "x");
  for (int i = 0; i < 12; ++i) write_file(f.dir + "/file" + std::to_string(10 + i) + ".txt", "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  TwFileCell* cell = cell_named(grid, kLong);
  ASSERT_NE(cell, nullptr);
  auto* name = TW_OVERFLOW_NAME(file_cell::cell_name_host(cell));
  GtkWidget* item = gtk_widget_get_parent(GTK_WIDGET(cell));
  for (int round = 0; round < 2; ++round) {
    gtk_widget_set_visible(GTK_WIDGET(f.pane), FALSE);
    spin();
    ASSERT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(name)));
    gtk_widget_set_visible(GTK_WIDGET(f.pane), TRUE);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(name)); }));
    gtk_selection_model_select_item(f.model.selection(), 0, TRUE);
    gtk_widget_grab_focus(item);
    ASSERT_TRUE(wait_until([&] { return OverflowName::whole_name(name) && OverflowName::raised(name); })) << round;
    EXPECT_EQ(gtk_label_get_lines(file_cell::name_label(cell)), 255);
    gtk_widget_grab_focus(f.elsewhere);
    ASSERT_TRUE(wait_until([&] { return !OverflowName::whole_name(name); })) << round;
  }
}

TEST(OverflowName, InTheLastRowTheRowGrowsInstead) {
  PaneFixture f;
  write_file(f.dir + "/aab.txt", "x");
  write_file(f.dir + "/zzz " + kLong, "x");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  TwFileCell* cell = cell_named(grid, "zzz " + kLong);
  ASSERT_NE(cell, nullptr);
  auto* name = TW_OVERFLOW_NAME(file_cell::cell_name_host(cell));
  gtk_selection_model_select_item(f.model.selection(), 1, TRUE);
  gtk_widget_grab_focus(gtk_widget_get_parent(GTK_WIDGET(cell)));
  ASSERT_TRUE(wait_until([&] { return OverflowName::last_row(name) && gtk_widget_get_width(GTK_WIDGET(name)) > 0 &&
                                 gtk_widget_get_width(GTK_WIDGET(name)) < 300;
  }));
  int width = gtk_widget_get_width(GTK_WIDGET(name));
  EXPECT_EQ(height_for(GTK_WIDGET(name), width), height_for(GTK_WIDGET(file_cell::name_label(cell)), width));
  render(f.window, f.dir + "/whole-name-last-row.png");
}

}  // namespace
}  // namespace tw
