/*
 * Measures and places the children of a tab row as a GTK layout manager, with one plan function
 * doing the arithmetic for both passes. Measuring uses the plan's minimum and natural sums;
 * allocating plans for the real width, stores the common width in the layout and gives out the
 * slots. While a drag state exists, positions come from it instead, but widths still follow the
 * common width just stored.
 */
#include "tw-app/window/tab_layout/tab_layout.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/tab_layout/layout_state.hpp"

G_DEFINE_FINAL_TYPE(TwTabLayout, tw_tab_layout, GTK_TYPE_LAYOUT_MANAGER)

namespace {

constexpr int kSpacing = 2;
constexpr int kSmallestTab = 100;

// gtk_widget_should_layout leaves out hidden children and those with their own surface, so they
// take up neither a slot nor a gap.
std::vector<GtkWidget*> laid_out_children(GtkWidget* row) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* child = gtk_widget_get_first_child(row); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (gtk_widget_should_layout(child)) out.push_back(child);
  return out;
}

bool is_snapshot_tab(GtkWidget* tab) { return gtk_widget_has_css_class(tab, "snapshot-tab"); }

int minimum_width(GtkWidget* widget) {
  int minimum = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
  return minimum;
}

std::vector<tw::TabSize> sizes_of(const std::vector<GtkWidget*>& children) {
  std::vector<tw::TabSize> out;
  for (GtkWidget* child : children) out.push_back({minimum_width(child), is_snapshot_tab(child)});
  return out;
}

// Constant size tells GTK that height and width do not depend on each other, so `measure` can
// ignore the size given for the other direction.
GtkSizeRequestMode request_mode(GtkLayoutManager*, GtkWidget*) { return GTK_SIZE_REQUEST_CONSTANT_SIZE; }

void measure(GtkLayoutManager* manager, GtkWidget* row, GtkOrientation orientation, int, int* minimum, int* natural,
             int* minimum_baseline, int* natural_baseline) {
  auto* layout = TW_TAB_LAYOUT(manager);
  const auto children = laid_out_children(row);
  *minimum_baseline = *natural_baseline = -1;
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    int tallest = 0;
    for (GtkWidget* child : children) {
      int height = 0;
      gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &height, nullptr, nullptr, nullptr);
      tallest = std::max(tallest, height);
    }
    *minimum = *natural = tallest;
    return;
  }
  // The width of 0 affects the plan's common width and slots, which are not used here; the two
  // sums do not depend on it.
  const tw::TabRowPlan plan = tw::plan_tab_row(0, layout->natural_tab_width, sizes_of(children));
  *minimum = plan.minimum;
  *natural = plan.natural;
}

// The frame clock gives one time for a whole frame, so tabs sliding together stay in step. Without
// a clock the monotonic time stands in, on the same microsecond scale.
gint64 frame_time(GtkWidget* row) {
  GdkFrameClock* clock = row != nullptr ? gtk_widget_get_frame_clock(row) : nullptr;
  return clock != nullptr ? gdk_frame_clock_get_frame_time(clock) : g_get_monotonic_time();
}

// A held placeholder stays under the pointer when every tab changes width.
void reapply_after_width_change(TwTabLayout* layout) {
  auto* weak = new tw::WeakObject<TwTabLayout>(layout);
  // An idle runs after the current allocation has returned, not in the middle of it. The layout
  // may be gone by then, hence the weak reference, which the destroy callback frees.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        if (auto alive = static_cast<tw::WeakObject<TwTabLayout>*>(data)->lock())
          tw::LiveTabLayout::reapply_pointer(alive.get());
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<tw::WeakObject<TwTabLayout>*>(data); });
}

void allocate(GtkLayoutManager* manager, GtkWidget* row, int width, int height, int) {
  auto* layout = TW_TAB_LAYOUT(manager);
  const auto children = laid_out_children(row);
  const tw::TabRowPlan plan = tw::plan_tab_row(width, layout->natural_tab_width, sizes_of(children));
  // Must precede the live branch below, where `width_of` reads the stored width.
  const int before = std::exchange(layout->tab_width, plan.common_width);
  if (before != plan.common_width && layout->cells->pointer_hold) reapply_after_width_change(layout);
  const tw::LiveLayout* live = layout->cells->live.get();
  if (live == nullptr) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      const GtkAllocation slot{plan.x[i], 0, plan.widths[i], height};
      gtk_widget_size_allocate(children[i], &slot, -1);
    }
    return;
  }
  const auto shown = tw::live_shown_positions(layout, *live, width, frame_time(row));
  for (std::size_t i = 0; i < live->order.size(); ++i) {
    GtkWidget* child = live->order[i].get();
    // A tab in the drag's order may have left the row or been hidden since. Skipping it still
    // advances i, which keeps `shown` matched to `order`.
    if (gtk_widget_get_parent(child) != row || !gtk_widget_should_layout(child)) continue;
    const double x = std::round(shown[i]);
    const graphene_point_t offset = GRAPHENE_POINT_INIT(float(x), 0.0F);
    GskTransform* at = gsk_transform_translate(nullptr, &offset);
    // gtk_widget_allocate takes ownership of the transform, so it is not released here.
    gtk_widget_allocate(child, tw::TabLayout::width_of(layout, child), height, -1, at);
  }
  // A child the drag does not know of yet still needs a place.
  for (std::size_t i = 0; i < children.size(); ++i) {
    bool known = false;
    for (const auto& w : live->order) known = known || w.get() == children[i];
    if (known) continue;
    const GtkAllocation slot{plan.x[i], 0, plan.widths[i], height};
    gtk_widget_size_allocate(children[i], &slot, -1);
  }
}

}  // namespace

static void tw_tab_layout_init(TwTabLayout* self) {
  self->cells = new tw::LayoutCells();
  self->natural_tab_width = 215;
  self->tab_width = 215;
}

// Dispose can run more than once, so it drops the drag state but leaves `cells` allocated for
// finalize.
static void tw_tab_layout_dispose(GObject* object) {
  tw::LiveTabLayout::drop_live_state(TW_TAB_LAYOUT(object));
  G_OBJECT_CLASS(tw_tab_layout_parent_class)->dispose(object);
}

static void tw_tab_layout_finalize(GObject* object) {
  delete TW_TAB_LAYOUT(object)->cells;
  G_OBJECT_CLASS(tw_tab_layout_parent_class)->finalize(object);
}

static void tw_tab_layout_class_init(TwTabLayoutClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_tab_layout_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_tab_layout_finalize;
  GtkLayoutManagerClass* manager = GTK_LAYOUT_MANAGER_CLASS(klass);
  manager->get_request_mode = request_mode;
  manager->measure = measure;
  manager->allocate = allocate;
}

namespace tw {

GtkLayoutManager* TabLayout::create() { return GTK_LAYOUT_MANAGER(g_object_new(TW_TYPE_TAB_LAYOUT, nullptr)); }

int TabLayout::natural_width_for_class(int width_class) {
  if (width_class >= 4) return 150;
  if (width_class == 3) return 180;
  return 215;
}

void TabLayout::set_natural_tab_width(TwTabLayout* layout, int pixels) {
  if (layout->natural_tab_width == pixels) return;
  layout->natural_tab_width = pixels;
  gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(layout));
}

int TabLayout::natural_tab_width(TwTabLayout* layout) { return layout->natural_tab_width; }
int TabLayout::tab_width(TwTabLayout* layout) { return layout->tab_width; }

int TabLayout::width_of(TwTabLayout* layout, GtkWidget* tab) {
  const bool snapshot = is_snapshot_tab(tab);
  return width_of(TabSize{snapshot ? minimum_width(tab) : 0, snapshot}, layout->tab_width);
}

int TabLayout::width_of(const TabSize& tab, int common_width) {
  if (!tab.snapshot) return common_width;
  // With a common width of 215 this gives 330; with 150 it gives 285, as 265 is too narrow. A
  // larger measured minimum beats both.
  return std::max({tab.minimum, common_width + 115, 285});
}

namespace {

int row_width(const std::vector<TabSize>& tabs, int common) {
  if (tabs.empty()) return 0;
  int sum = kSpacing * (static_cast<int>(tabs.size()) - 1);
  for (const TabSize& tab : tabs) sum += TabLayout::width_of(tab, common);
  return sum;
}

}  // namespace

// Three ordinary tabs with minimum 80 in 500 px, preferred 215: the floor is 100, each share is
// (500 - 6 + 2) / 3 = 165, and the tabs stand at 0, 167 and 334, with 1 px left over. A row too
// narrow for the floor is planned wider than `width`.
TabRowPlan plan_tab_row(int width, int natural_tab_width, const std::vector<TabSize>& tabs) {
  int largest = -1;
  for (const TabSize& tab : tabs)
    if (!tab.snapshot) largest = std::max(largest, tab.minimum);
  const int m = largest < 0 ? kSmallestTab : largest;
  const int smallest = std::max(m, kSmallestTab);
  const int preferred = std::max({natural_tab_width, m, kSmallestTab});
  TabRowPlan plan;
  plan.minimum = row_width(tabs, smallest);
  plan.natural = row_width(tabs, preferred);
  plan.common_width = preferred;
  if (!tabs.empty()) {
    const int n = static_cast<int>(tabs.size());
    const int per = (width - kSpacing * n + kSpacing) / n;
    // With a preferred width of 215 and small minimums, an ordinary and a snapshot tab in 500 px
    // have a share of 249, capped to 215, which needs 2 + 215 + 330 = 547. The loop then narrows
    // to 191, where 2 + 191 + 306 = 499 fits.
    plan.common_width = per < smallest ? smallest : std::min(per, preferred);
    // Only snapshot tabs make the first choice too wide: ordinary tabs give way a pixel at a time.
    while (plan.common_width > smallest && row_width(tabs, plan.common_width) > width) --plan.common_width;
  }
  int x = 0;
  for (const TabSize& tab : tabs) {
    const int w = TabLayout::width_of(tab, plan.common_width);
    plan.x.push_back(x);
    plan.widths.push_back(w);
    x += w + kSpacing;
  }
  return plan;
}

}  // namespace tw
