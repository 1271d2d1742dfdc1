// The multi-row tab strip: how tabs split into rows, and where each tab lands.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "tw-app/properties/tab_rows.hpp"

namespace tw {
namespace {

// Checks how tab widths split into rows, first as plain numbers through split_tab_rows, then on a
// real strip of five grouped toggle buttons. Neighbouring tabs share 1 px, so n tabs of width w
// need n * w - (n - 1) px. The fixture never presents its window: each test measures, allocates
// the strip by hand after a change of selection or visibility, and reads positions back through
// placed().
TEST(TabRows, SplitsIntoTheFewestBalancedRows) {
  struct Case {
    const char* what;
    std::vector<int> widths;
    int available;
    std::vector<std::size_t> lengths;
  };
  // Three tabs of 61 need 183 - 2 = 181 and just fit. In the balanced case the first four need 160
  // - 3 = 157 and would fit in 160, yet rows of 138 and 119 are wanted rather than 157 and 100.
  const Case cases[] = {
      {"fits in one row, overlaps counted", {61, 61, 61}, 181, {3}},
      {"five equal, room for three: three above two", {60, 60, 60, 60, 60}, 180, {3, 2}},
      {"four equal, room for three: two above two", {60, 60, 60, 60}, 180, {2, 2}},
      {"a tab wider than the strip: one row each", {60, 250, 60}, 180, {1, 1, 1}},
      {"balanced: three above two, not four above one", {100, 20, 20, 20, 100}, 160, {3, 2}},
      {"one tab", {400}, 100, {1}},
      {"no tabs", {}, 100, {}},
  };
  for (const Case& c : cases) {
    const TabRowLayout layout = split_tab_rows(c.widths, c.available);
    std::vector<std::size_t> lengths;
    std::size_t next = 0;
    bool consecutive = true;
    for (const auto& row : layout) {
      lengths.push_back(row.size());
      // Indexes must run 0, 1, 2 on across row ends, so a doubled or reordered tab fails; a tab
      // lost from the end shows in the lengths instead.
      for (std::size_t i : row) consecutive = consecutive && i == next++;
    }
    EXPECT_EQ(lengths, c.lengths) << c.what;
    EXPECT_TRUE(consecutive) << c.what;
  }
}

struct Placed {
  int x, y, width;
};

Placed placed(GtkWidget* tab, GtkWidget* rows) {
  graphene_rect_t bounds;
  EXPECT_TRUE(gtk_widget_compute_bounds(tab, rows, &bounds));
  return {int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width)};
}

class TabRowsLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new());
    rows_ = TabRows::create();
    for (int i = 0; i < 5; ++i) {
      GtkWidget* tab = gtk_toggle_button_new();
      gtk_widget_set_size_request(tab, 60, 20);
      // All tabs share the first one's group, so activating one releases the others and at most
      // one row holds the selection.
      if (!tabs_.empty()) gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(tab), GTK_TOGGLE_BUTTON(tabs_.front()));
      TabRows::append(rows_, tab);
      tabs_.push_back(tab);
    }
    gtk_window_set_child(window_, GTK_WIDGET(rows_));
  }
  void TearDown() override { gtk_window_destroy(window_); }

  // The theme may make a button wider than the 60 px requested, so expectations build on the
  // measured width.
  int natural_width(GtkWidget* tab) {
    int natural = 0;
    gtk_widget_measure(tab, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    return natural;
  }
  int height_for(int width) {
    int minimum = 0, natural = 0;
    gtk_widget_measure(GTK_WIDGET(rows_), GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    EXPECT_EQ(minimum, natural);
    return natural;
  }

  GtkWindow* window_ = nullptr;
  TwTabRows* rows_ = nullptr;
  std::vector<GtkWidget*> tabs_;
};

TEST_F(TabRowsLayout, TheSelectedRowSitsLastAndRowsStretch) {
  const int w = natural_width(tabs_[0]);
  const int room = 3 * w - 2;  // three tabs with their 1 px overlaps
  const int h = height_for(room);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tabs_[4]), TRUE);
  gtk_widget_allocate(GTK_WIDGET(rows_), room, h, -1, nullptr);
  // The row holding the active tab (the second) stays last: three above two.
  EXPECT_EQ(placed(tabs_[0], GTK_WIDGET(rows_)).y, 0);
  EXPECT_GT(placed(tabs_[3], GTK_WIDGET(rows_)).y, 0);
  // Three tabs fill the row exactly; two stretch, the first taking the odd pixel.
  const int extra = room - (2 * w - 1);
  // With w = 60 the room is 178 and two tabs need 119, leaving 59: the widths become 90 and 89,
  // and 90 + 89 - 1 = 178.
  EXPECT_EQ(placed(tabs_[3], GTK_WIDGET(rows_)).width, w + extra / 2 + extra % 2);
  EXPECT_EQ(placed(tabs_[4], GTK_WIDGET(rows_)).width, w + extra / 2);
  EXPECT_EQ(placed(tabs_[4], GTK_WIDGET(rows_)).x, placed(tabs_[3], GTK_WIDGET(rows_)).width - 1);
  EXPECT_EQ(placed(tabs_[4], GTK_WIDGET(rows_)).x + placed(tabs_[4], GTK_WIDGET(rows_)).width, room);

  // Selecting a tab of the upper row moves that row down: two above three.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tabs_[1]), TRUE);
  // The size is the same as before, and GTK skips a repeated allocation unless one is pending, so
  // this relies on the new selection having queued a layout.
  gtk_widget_allocate(GTK_WIDGET(rows_), room, h, -1, nullptr);
  EXPECT_EQ(placed(tabs_[3], GTK_WIDGET(rows_)).y, 0);
  EXPECT_GT(placed(tabs_[0], GTK_WIDGET(rows_)).y, 0);
  EXPECT_EQ(placed(tabs_[1], GTK_WIDGET(rows_)).x, w - 1);
}

TEST_F(TabRowsLayout, OneRowKeepsNaturalWidthsAndNarrowingAddsHeight) {
  const int w = natural_width(tabs_[0]);
  const int wide = 5 * w + 100;
  const int one_row = height_for(wide);
  gtk_widget_allocate(GTK_WIDGET(rows_), wide, one_row, -1, nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(placed(tabs_[i], GTK_WIDGET(rows_)).x, i * (w - 1)) << i;
    EXPECT_EQ(placed(tabs_[i], GTK_WIDGET(rows_)).width, w) << i;
  }
  EXPECT_EQ(height_for(-1), one_row);
  EXPECT_EQ(height_for(3 * w - 2), 2 * one_row);

  // A hidden tab takes no part: four tabs, two above two.
  gtk_widget_set_visible(tabs_[2], FALSE);
  // Tabs 0, 1, 3 and 4 remain and none is active, so the rows keep their natural order.
  gtk_widget_allocate(GTK_WIDGET(rows_), 3 * w - 2, 2 * one_row, -1, nullptr);
  EXPECT_EQ(placed(tabs_[3], GTK_WIDGET(rows_)).y, one_row);
  EXPECT_EQ(placed(tabs_[1], GTK_WIDGET(rows_)).y, 0);
  int min_width = 0, natural = 0;
  gtk_widget_measure(GTK_WIDGET(rows_), GTK_ORIENTATION_HORIZONTAL, -1, &min_width, &natural, nullptr, nullptr);
  // The narrowest strip has one tab to a row; the natural width puts the four visible tabs in one
  // row with three overlaps.
  EXPECT_EQ(min_width, w);
  EXPECT_EQ(natural, 4 * w - 3);
}

}  // namespace
}  // namespace tw
