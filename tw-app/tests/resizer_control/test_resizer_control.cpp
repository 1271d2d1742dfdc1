// The accessible divider control and the limits its owners apply to a set value.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-core/base/gobject.hpp"

// Runs the tests of a widget that takes set-value requests as an accessible range, and of the
// functions that turn a requested double into a pixel size within limits. The widget tests go
// through both the GTK interface table and the static methods, since both must reach the one
// handler held per control. The limit tests are plain tables of input and result. GoogleTest takes
// its own flags out of argv first, and gtk_init must come before any test that creates a widget.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

TEST(ResizerControl, TypeRoleAndNoSize) {
  const GType type = ResizerControl::static_type();
  EXPECT_EQ(type, ResizerControl::static_type());
  EXPECT_STREQ(g_type_name(type), "TwResizerControl");
  EXPECT_TRUE(g_type_is_a(type, GTK_TYPE_ACCESSIBLE_RANGE));
  // The class is created on its first reference, so the CSS name can be read before an instance
  // exists. The reference is given back below.
  auto* klass = GTK_WIDGET_CLASS(g_type_class_ref(type));
  EXPECT_STREQ(gtk_widget_class_get_css_name(klass), "resizer");
  g_type_class_unref(klass);
  auto control = Ref<TwResizerControl>::sink(ResizerControl::create());
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(control.get())),
            GTK_ACCESSIBLE_ROLE_SEPARATOR);
  // Starting from -1 shows that the zeros below were written by the measurement.
  int min = -1, nat = -1;
  gtk_widget_measure(GTK_WIDGET(control.get()), GTK_ORIENTATION_HORIZONTAL, -1, &min, &nat, nullptr,
                     nullptr);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(nat, 0);
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(control.get())), nullptr);
}

TEST(ResizerControl, SetValueGoesToTheCurrentHandlerOnly) {
  auto control = Ref<TwResizerControl>::sink(ResizerControl::create());
  // Peeking adds no reference to the interface table, so there is nothing to release.
  auto* iface = static_cast<GtkAccessibleRangeInterface*>(
      g_type_interface_peek(G_OBJECT_GET_CLASS(control.get()), GTK_TYPE_ACCESSIBLE_RANGE));
  ASSERT_NE(iface, nullptr);
  ASSERT_NE(iface->set_current_value, nullptr);
  // Without a handler the request is refused.
  EXPECT_FALSE(iface->set_current_value(GTK_ACCESSIBLE_RANGE(control.get()), 200.0));

  // One list per handler: 200.0 must land only in the first and 321.5 only in the second, so
  // setting a handler replaces the old one rather than adding to it.
  std::vector<double> first, second;
  ResizerControl::set_value_handler(control.get(), [&](double v) { first.push_back(v); });
  EXPECT_TRUE(iface->set_current_value(GTK_ACCESSIBLE_RANGE(control.get()), 200.0));
  ResizerControl::set_value_handler(control.get(), [&](double v) { second.push_back(v); });
  EXPECT_TRUE(ResizerControl::set_current_value(control.get(), 321.5));
  EXPECT_EQ(first, std::vector<double>{200.0});
  EXPECT_EQ(second, std::vector<double>{321.5});

  // A handler may replace itself while it runs.
  int calls = 0;
  // The running callable has to stay usable after it has emptied its own slot. The control is
  // captured as a raw pointer, so the handler does not keep its own control alive.
  ResizerControl::set_value_handler(control.get(), [&, c = control.get()](double) {
    ++calls;
    ResizerControl::set_value_handler(c, nullptr);
  });
  EXPECT_TRUE(ResizerControl::set_current_value(control.get(), 1.0));
  EXPECT_FALSE(ResizerControl::set_current_value(control.get(), 1.0));
  EXPECT_EQ(calls, 1);
}

// Halves go away from zero (2.5 to 3, -2.5 to -3), NaN becomes 0, and values beyond the int range
// stop at its ends.
TEST(ResizerLimits, ValuesBecomeWholePixels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::pair<double, int> cases[] = {{2.5, 3},    {-2.5, -3},         {2.49, 2},
                                          {nan, 0},    {1e12, 2147483647}, {-1e12, -2147483648},
                                          {100.0, 100}};
  for (auto [value, pixels] : cases) EXPECT_EQ(resizer_pixels(value), pixels) << value;
}

TEST(ResizerLimits, Sidebar) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(sidebar_width_for(100, std::nullopt), 140);
  EXPECT_EQ(sidebar_width_for(10000, std::nullopt), 560);
  // The optional second argument lowers the upper limit from 560 to 400.
  EXPECT_EQ(sidebar_width_for(10000, 400), 400);
  EXPECT_EQ(sidebar_width_for(300.4, 400), 300);
  EXPECT_EQ(sidebar_width_for(nan, std::nullopt), 140);
}

TEST(ResizerLimits, DetailsColumnsFollowTheirTable) {
  struct Row {
    int minimum, maximum, added;
  };
  const Row expected[13] = {{140, 1600, 2}, {100, 1000, 0}, {140, 1600, 0}, {140, 1600, 0},
                            {100, 1000, 0}, {80, 1000, 0},  {70, 600, 14},  {100, 1000, 0},
                            {70, 600, 0},   {80, 1000, 0},  {80, 1000, 0},  {70, 600, 0},
                            {80, 1000, 0}};
  for (int column = 0; column < 13; ++column) {
    const Row& row = expected[column];
    const ColumnBounds bounds = kColumnBounds[static_cast<std::size_t>(column)];
    EXPECT_EQ(int(bounds.min), row.minimum) << column;
    EXPECT_EQ(int(bounds.max), row.maximum) << column;
    EXPECT_EQ(kColumnAdjustments[static_cast<std::size_t>(column)], row.added) << column;
    // The adjustment is added after clamping: column 6 asked for 20 is raised to 70, then 14 is
    // added, giving 84. At the top it gives 614, above the column's own maximum.
    EXPECT_EQ(column_fixed_width_for(column, 20), row.minimum + row.added) << column;
    EXPECT_EQ(column_fixed_width_for(column, 5000), row.maximum + row.added) << column;
    EXPECT_EQ(column_fixed_width_for(column, 300), 300 + row.added) << column;
    EXPECT_EQ(column_fixed_width_for(column, std::nan("")), row.minimum + row.added) << column;
  }
  EXPECT_EQ(column_fixed_width_for(0, 20), 142);
  EXPECT_EQ(column_fixed_width_for(6, 20), 84);
  // Only columns 0 to 12 exist; an index on either side gives no width.
  EXPECT_EQ(column_fixed_width_for(13, 200), std::nullopt);
  EXPECT_EQ(column_fixed_width_for(-1, 200), std::nullopt);
}

TEST(ResizerLimits, DetailsPaneWidthAndPreviewHeight) {
  EXPECT_EQ(details_width_for(100, 600), 180);
  EXPECT_EQ(details_width_for(700, 600), 600);
  EXPECT_EQ(details_width_for(400, 600), 400);

  struct Case {
    double value;
    int pane;
    int height;
  };
  // The height stays within 96 and 640, and a pane also caps it at its own height less 180: 400
  // leaves 220, 277 leaves 97. A pane of 250 would leave 70, but the minimum of 96 wins. A pane of
  // 0 sets no cap.
  const Case cases[] = {
      {50, 1000, 96},           {900, 1000, 640}, {500, 1000, 500}, {10, 250, 96},
      {500, 250, 96},           {300, 0, 300},    {900, 0, 640},    {500, 400, 220},
      {std::nan(""), 1000, 96}, {200, 276, 96},   {200, 277, 97},
  };
  for (const Case& c : cases)
    EXPECT_EQ(preview_height_for(c.value, c.pane), c.height) << c.value << " in " << c.pane;
}

}  // namespace
}  // namespace tw
