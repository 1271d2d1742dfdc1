/*
 * Lays the visible children of the widget out in rows of overlapping tabs. Both measuring and
 * allocating collect the children's natural sizes afresh and pass their widths to the same split,
 * so the height asked for matches the rows later placed. The split counts the rows by greedy
 * filling, then searches for the most even way to cut the tabs into that many. Which tab is
 * selected affects the order of the rows in allocation alone, so a change of selection needs a new
 * allocation but no new measurement.
 */
#include "tw-app/properties/tab_rows.hpp"

#include <algorithm>
#include <climits>
#include <numeric>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

struct _TwTabRows {
  GtkWidget parent_instance;
};

G_DEFINE_FINAL_TYPE(TwTabRows, tw_tab_rows, GTK_TYPE_WIDGET)

namespace tw {
namespace {

// One visible child as measured for a single pass; the widget is borrowed. The indices in a
// TabRowLayout count these entries, not the widget's children, since hidden children are skipped.
struct TabEntry {
  GtkWidget* child;
  int width;
  int height;
  bool active;
};

std::vector<TabEntry> collect_entries(GtkWidget* rows) {
  std::vector<TabEntry> entries;
  for (GtkWidget* child = gtk_widget_get_first_child(rows); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_visible(child)) continue;
    TabEntry entry{child, 0, 0, false};
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &entry.width, nullptr, nullptr);
    // The height is taken at the natural width, even though a stretched row later gives the tab
    // more.
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, entry.width, nullptr, &entry.height, nullptr, nullptr);
    entry.active = GTK_IS_TOGGLE_BUTTON(child) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(child));
    entries.push_back(entry);
  }
  return entries;
}

// Turns row lengths into consecutive indices: {2, 1} becomes {{0, 1}, {2}}.
TabRowLayout rows_from_lengths(const std::vector<std::size_t>& lengths) {
  TabRowLayout rows;
  std::size_t next = 0;
  for (std::size_t length : lengths) {
    std::vector<std::size_t>& row = rows.emplace_back();
    for (std::size_t i = 0; i < length; ++i) row.push_back(next++);
  }
  return rows;
}

// Tries the ways to cut the tabs, in order, into exactly `rows` runs that fit the capacity, and
// keeps the best. It holds `counted` by reference, so that vector must outlive the search.
struct SplitSearch {
  const std::vector<long long>& counted;  // each width less its 1 px overlap
  long long capacity;
  std::size_t rows;
  std::vector<std::size_t> lengths;
  std::vector<std::size_t> best;
  long long best_widest = 0;

  // The smallest difference between the longest and the shortest row wins. Five tabs in two rows
  // can be {2, 3} or {3, 2}, both with a difference of 1; the second compares greater and is kept.
  bool better(const std::vector<std::size_t>& candidate, long long widest) const {
    if (best.empty()) return true;
    const auto spread = [](const std::vector<std::size_t>& l) {
      const auto [low, high] = std::minmax_element(l.begin(), l.end());
      return *high - *low;
    };
    const std::size_t a = spread(candidate), b = spread(best);
    if (a != b) return a < b;
    if (candidate != best) return candidate > best;  // earlier rows fuller
    return widest < best_widest;
  }

  // Places the tabs from `start` on, below the rows already in `lengths`. Each push is popped
  // again before returning, so the caller finds `lengths` as it left it.
  void run(std::size_t start, long long widest) {
    const std::size_t left = counted.size() - start;
    // The last row has no choice: it takes all the tabs left, and the cut is dropped if they do
    // not fit.
    if (lengths.size() + 1 == rows) {
      long long sum = 0;
      for (std::size_t i = start; i < counted.size(); ++i) sum += counted[i];
      if (left == 0 || sum > capacity) return;
      lengths.push_back(left);
      if (better(lengths, std::max(widest, sum))) {
        best = lengths;
        best_widest = std::max(widest, sum);
      }
      lengths.pop_back();
      return;
    }
    // Each later row must get at least one tab: with 5 tabs left and 3 rows to fill, this row
    // takes at most 3.
    const std::size_t later = rows - lengths.size() - 1;
    long long sum = 0;
    for (std::size_t take = 1; take + later <= left; ++take) {
      sum += counted[start + take - 1];
      if (sum > capacity) break;
      lengths.push_back(take);
      run(start + take, std::max(widest, sum));
      lengths.pop_back();
    }
  }
};

void reallocate(TwTabRows* rows) { gtk_widget_queue_allocate(GTK_WIDGET(rows)); }

}  // namespace

// Tabs overlapping by 1 px take the sum of (width - 1), plus 1. Widths 50, 60 and 70 count as 49 +
// 59 + 69 = 177 and so fit an available 178, whose capacity is 177.
TabRowLayout split_tab_rows(const std::vector<int>& widths, int available) {
  if (widths.empty()) return {};
  std::vector<long long> counted;
  for (int w : widths) counted.push_back(static_cast<long long>(w) - 1);
  const long long capacity = static_cast<long long>(available) - 1;
  std::size_t greedy = 0;
  long long used = 0;
  // Filling each row as far as it goes gives the fewest rows. The first tab opens a row even when
  // it is too wide.
  for (std::size_t i = 0; i < counted.size(); ++i) {
    if (i == 0 || used + counted[i] > capacity) {
      ++greedy;
      used = counted[i];
    } else {
      used += counted[i];
    }
  }
  if (greedy < 2) return rows_from_lengths({widths.size()});
  SplitSearch search{counted, capacity, greedy, {}, {}};
  search.run(0, 0);
  // Nothing is found when some tab alone exceeds the capacity. With widths 100, 30, 30 and 80
  // available, no cut fits and each tab gets its own row.
  if (search.best.empty()) return rows_from_lengths(std::vector<std::size_t>(widths.size(), 1));
  return rows_from_lengths(search.best);
}

}  // namespace tw

using tw::TabEntry;

static void tw_tab_rows_init(TwTabRows*) {}

// Children attached with gtk_widget_set_parent have to be unparented by their parent before it
// goes. A repeated dispose finds none left.
static void tw_tab_rows_dispose(GObject* object) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) gtk_widget_unparent(child);
  G_OBJECT_CLASS(tw_tab_rows_parent_class)->dispose(object);
}

static std::vector<int> entry_widths(const std::vector<TabEntry>& entries) {
  std::vector<int> widths;
  for (const TabEntry& e : entries) widths.push_back(e.width);
  return widths;
}

static int rows_height(const std::vector<TabEntry>& entries, const tw::TabRowLayout& layout) {
  int total = 0;
  for (const auto& row : layout) {
    int height = 0;
    for (std::size_t i : row) height = std::max(height, entries[i].height);
    total += height;
  }
  return total;
}

static void tw_tab_rows_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum_baseline = *natural_baseline = -1;
  const std::vector<TabEntry> entries = tw::collect_entries(widget);
  if (entries.empty()) {
    *minimum = *natural = 0;
    return;
  }
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    int widest = 0;
    long long sum = 0;
    for (const TabEntry& e : entries) {
      widest = std::max(widest, e.width);
      sum += e.width;
    }
    // All tabs on one row, less the overlaps: 50 + 60 + 70 - 2 = 178. The minimum is the widest
    // tab, as rows can shrink to one tab each.
    sum -= static_cast<long long>(entries.size()) - 1;
    *minimum = widest;
    *natural = static_cast<int>(std::max<long long>(widest, std::min<long long>(sum, INT_MAX)));
    return;
  }
  // A negative size means no width was given, so the height is that of an unconstrained strip.
  const int width = for_size < 0 ? INT_MAX : for_size;
  *minimum = *natural = rows_height(entries, tw::split_tab_rows(entry_widths(entries), width));
}

static void tw_tab_rows_size_allocate(GtkWidget* widget, int width, int, int) {
  const std::vector<TabEntry> entries = tw::collect_entries(widget);
  if (entries.empty()) return;
  tw::TabRowLayout layout = tw::split_tab_rows(entry_widths(entries), width);
  // The selected tab's row sits right above the page.
  const auto active_row = std::find_if(layout.begin(), layout.end(), [&](const std::vector<std::size_t>& row) {
    return std::any_of(row.begin(), row.end(), [&](std::size_t i) { return entries[i].active; });
  });
  // Moves the active row to the end and keeps the others in order: with row 0 active, rows 0, 1, 2
  // become 1, 2, 0.
  if (active_row != layout.end()) std::rotate(active_row, active_row + 1, layout.end());
  const bool stretch = layout.size() > 1;
  int y = 0;
  for (const auto& row : layout) {
    int height = 0;
    long long sum = 0;
    for (std::size_t i : row) {
      height = std::max(height, entries[i].height);
      sum += entries[i].width;
    }
    const long long k = static_cast<long long>(row.size());
    // A single row keeps its natural width. A row wider than the widget gets no negative share.
    const long long extra = stretch ? std::max<long long>(0, width - (sum - (k - 1))) : 0;
    int x = 0;
    for (std::size_t n = 0; n < row.size(); ++n) {
      const TabEntry& e = entries[row[n]];
      // The remainder goes to the first tabs, one pixel each, so the row fills the width exactly:
      // 5 spare pixels over 3 tabs are shared as 2, 2, 1.
      const int share = static_cast<int>(extra / k + (static_cast<long long>(n) < extra % k ? 1 : 0));
      const int w = e.width + share;
      GtkAllocation allocation{x, y, w, height};
      gtk_widget_size_allocate(e.child, &allocation, -1);
      // The next tab starts on this one's last pixel column.
      x += w - 1;
    }
    y += height;
  }
}

// The number of rows, and so the height, depends on the width.
static GtkSizeRequestMode tw_tab_rows_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

static void tw_tab_rows_class_init(TwTabRowsClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_tab_rows_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_request_mode = tw_tab_rows_request_mode;
  widget->measure = tw_tab_rows_measure;
  widget->size_allocate = tw_tab_rows_size_allocate;
  gtk_widget_class_set_css_name(widget, "tabrows");
  gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_TAB_LIST);
}

namespace tw {

TwTabRows* TabRows::create() { return TW_TAB_ROWS(g_object_new(TW_TYPE_TAB_ROWS, nullptr)); }

// The handler holds the rows weakly, so a tab does not keep its own parent alive. Adding a tab can
// change the number of rows, hence the full resize at the end.
void TabRows::append(TwTabRows* rows, GtkWidget* tab) {
  gtk_widget_set_parent(tab, GTK_WIDGET(rows));
  if (GTK_IS_TOGGLE_BUTTON(tab)) {
    // Only the order of the rows changes with the selection, never their number.
    connect(tab, "notify::active", [weak = WeakObject<TwTabRows>(rows)](GObject*, GParamSpec*) {
      Ref<TwTabRows> alive = weak.lock();
      if (!alive) return g_debug("Failed to upgrade `rows`");
      reallocate(alive.get());
    }).release();
  }
  gtk_widget_queue_resize(GTK_WIDGET(rows));
}

}  // namespace tw
