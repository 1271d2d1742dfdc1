/*
 * Places a widget's children side by side and wraps them onto further lines. Measuring and
 * allocating both measure the children afresh, break them into lines by natural width, then settle
 * each item's final width and the line's height. Because both go through the same helpers, a given
 * width leads to the same lines in each, and the height asked for matches the space used. The
 * layout object itself keeps no state between calls.
 */
#include "tw-app/settings_page/wrap_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

struct _TwSettingsWrapLayout {
  GtkLayoutManager parent_instance;
};

G_DEFINE_FINAL_TYPE(TwSettingsWrapLayout, tw_settings_wrap_layout, GTK_TYPE_LAYOUT_MANAGER)

namespace tw {

namespace {

// Children that should not be laid out are left out here, so they take neither width nor a gap
// later on.
std::vector<WrapItem> measure_children(GtkWidget* widget) {
  std::vector<WrapItem> items;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    WrapItem item{child};
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &item.minimum, &item.natural, nullptr, nullptr);
    item.expand = gtk_widget_compute_expand(child, GTK_ORIENTATION_HORIZONTAL);
    items.push_back(item);
  }
  return items;
}

int natural_width(std::span<const WrapItem> items) {
  // The size is unsigned, so an empty list must leave before 1 is taken from it. Naturals of 100,
  // 50 and 80 give 230 plus two gaps, 246.
  if (items.empty()) return 0;
  int total = kWrapGap * int(items.size() - 1);
  for (const WrapItem& item : items) total += item.natural;
  return total;
}

// The line's height: its tallest control at the width it gets.
int line_height(std::span<const WrapItem> line, const std::vector<int>& widths) {
  int height = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    int minimum = 0, natural = 0;
    gtk_widget_measure(line[i].widget, GTK_ORIENTATION_VERTICAL, widths[i], &minimum, &natural, nullptr, nullptr);
    height = std::max(height, natural);
  }
  return height;
}

}  // namespace

// Naturals of 100, 50 and 80 at width 170: 100 + 8 + 50 = 158 fits, adding 88 makes 246, so the
// lines are {0, 2} and {2, 1}. A line exactly as wide as the width still fits.
std::vector<WrapLine> wrap_break_lines(std::span<const WrapItem> items, int width) {
  std::vector<WrapLine> lines;
  long long running = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (lines.empty()) {
      lines.push_back({i, 1});
      running = items[i].natural;
      continue;
    }
    running += kWrapGap + items[i].natural;
    if (running > width) {
      lines.push_back({i, 1});
      running = items[i].natural;
    } else {
      ++lines.back().count;
    }
  }
  return lines;
}

// Returns one width per item, in order. A line of several items from wrap_break_lines already fits
// by natural width, so for those lines only an item alone and too wide reaches the shrinking half.
std::vector<int> wrap_line_widths(std::span<const WrapItem> line, int width) {
  std::vector<int> widths;
  widths.reserve(line.size());
  if (line.empty()) return widths;
  const long long room = static_cast<long long>(width) - static_cast<long long>(kWrapGap) * (line.size() - 1);
  long long minimums = 0, naturals = 0;
  std::size_t expanding = 0;
  for (const WrapItem& item : line) {
    minimums += item.minimum;
    naturals += item.natural;
    expanding += item.expand ? 1 : 0;
  }
  if (room >= naturals) {
    const long long surplus = room - naturals;
    // With no expanding item the surplus is not handed out and stays as empty space on the line.
    const long long share = expanding > 0 ? surplus / static_cast<long long>(expanding) : 0;
    long long left = surplus;
    std::size_t seen = 0;
    for (const WrapItem& item : line) {
      long long given = item.natural;
      if (item.expand) {
        ++seen;
        // The last expanding item takes whatever is left, so the division's remainder is not lost:
        // a surplus of 91 for two items gives 45 and 46.
        const long long extra = seen == expanding ? left : share;
        left -= extra;
        given += extra;
      }
      widths.push_back(given > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(given));
    }
    return widths;
  }
  // With minimums 40 and 20, naturals 100 and 50 and width 128, room is 120 and spare 60; the
  // items get 40 + 40 and 20 + 20. If room is below the minimums, spare is 0 and the items keep
  // their minimums, overrunning the width. The divisor is held at 1 or more for items that cannot
  // shrink.
  const long long spare = std::max(room - minimums, 0LL);
  const long long divisor = std::max(naturals - minimums, 1LL);
  for (const WrapItem& item : line) {
    const long long share = spare * (static_cast<long long>(item.natural) - item.minimum) / divisor;
    const long long given = item.minimum + share;
    widths.push_back(given > std::numeric_limits<int>::max() ? item.minimum : int(given));
  }
  return widths;
}

GtkLayoutManager* settings_wrap_layout_new() {
  return GTK_LAYOUT_MANAGER(g_object_new(TW_TYPE_SETTINGS_WRAP_LAYOUT, nullptr));
}

}  // namespace tw

static GtkSizeRequestMode tw_settings_wrap_layout_request_mode(GtkLayoutManager*, GtkWidget*) {
  return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// The minimum width is the widest child's minimum, as if each had its own line; the natural width
// puts all on one line. For a given width the height is fixed, so minimum and natural height are
// equal.
static void tw_settings_wrap_layout_measure(GtkLayoutManager*, GtkWidget* widget, GtkOrientation orientation, int for_size,
                                            int* minimum, int* natural, int* minimum_baseline, int* natural_baseline) {
  const std::vector<tw::WrapItem> items = tw::measure_children(widget);
  int low = 0, high = 0;
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    for (const tw::WrapItem& item : items) low = std::max(low, item.minimum);
    high = tw::natural_width(items);
  } else if (!items.empty()) {
    // A negative for_size means no width was given; the natural width then yields a single line.
    const int width = for_size < 0 ? tw::natural_width(items) : for_size;
    const std::vector<tw::WrapLine> lines = tw::wrap_break_lines(items, width);
    for (const tw::WrapLine& line : lines) {
      const std::span<const tw::WrapItem> part(items.data() + line.first, line.count);
      high += tw::line_height(part, tw::wrap_line_widths(part, width));
    }
    high += tw::kWrapGap * int(lines.size() - 1);
    low = high;
  }
  *minimum = low;
  *natural = high;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

static void tw_settings_wrap_layout_allocate(GtkLayoutManager*, GtkWidget* widget, int width, int, int) {
  const std::vector<tw::WrapItem> items = tw::measure_children(widget);
  const bool mirrored = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  int y = 0;
  for (const tw::WrapLine& line : tw::wrap_break_lines(items, width)) {
    const std::span<const tw::WrapItem> part(items.data() + line.first, line.count);
    const std::vector<int> widths = tw::wrap_line_widths(part, width);
    const int height = tw::line_height(part, widths);
    int x = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
      // x counts from the leading edge, so right-to-left text flips it: at width 200 a first item
      // 60 wide starts at 140. Each child gets the full line height, not its own.
      const GtkAllocation box{mirrored ? width - x - widths[i] : x, y, widths[i], height};
      gtk_widget_size_allocate(part[i].widget, &box, -1);
      x += widths[i] + tw::kWrapGap;
    }
    y += height + tw::kWrapGap;
  }
}

static void tw_settings_wrap_layout_init(TwSettingsWrapLayout*) {}

static void tw_settings_wrap_layout_class_init(TwSettingsWrapLayoutClass* klass) {
  GtkLayoutManagerClass* layout = GTK_LAYOUT_MANAGER_CLASS(klass);
  layout->get_request_mode = tw_settings_wrap_layout_request_mode;
  layout->measure = tw_settings_wrap_layout_measure;
  layout->allocate = tw_settings_wrap_layout_allocate;
}
