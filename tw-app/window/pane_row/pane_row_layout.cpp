/*
 * Lays out a row of children from start to end, each at the full height. Every child first gets
 * its minimum width; what is left goes to the details pane up to its natural width, and the
 * remainder to the children that expand.
 */
#include "tw-app/window/pane_row/pane_row_layout.hpp"

#include <algorithm>
#include <vector>

#include "tw-app/window/details_pane/details_pane.hpp"

struct _TwPaneRowLayout {
  GtkLayoutManager parent_instance;
};

G_DEFINE_FINAL_TYPE(TwPaneRowLayout, tw_pane_row_layout, GTK_TYPE_LAYOUT_MANAGER)

namespace {

// Measuring and allocating both use this list, so a hidden child neither adds to the row's size
// nor takes up a place in it.
std::vector<GtkWidget*> laid_out(GtkWidget* widget) {
  std::vector<GtkWidget*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_should_layout(c)) out.push_back(c);
  return out;
}

// Widths add up because the children stand side by side, while the tallest child sets the height.
void measure(GtkLayoutManager*, GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
             int* minimum_baseline, int* natural_baseline) {
  int min = 0, nat = 0;
  for (GtkWidget* child : laid_out(widget)) {
    int m = 0, n = 0;
    gtk_widget_measure(child, orientation, -1, &m, &n, nullptr, nullptr);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
      min += m;
      nat += n;
    } else {
      min = std::max(min, m);
      nat = std::max(nat, n);
    }
  }
  *minimum = min;
  *natural = nat;
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

void allocate(GtkLayoutManager*, GtkWidget* widget, int width, int height, int) {
  const std::vector<GtkWidget*> children = laid_out(widget);
  std::vector<int> widths(children.size()), naturals(children.size());
  // With a width of 1000 and minimums of 4, 300 and 200, 496 is spare. A details pane with a
  // natural width of 320 takes 120 of it, and a sole expanding column takes the other 376, ending
  // at 676. If nothing is spare, both growth steps are skipped and the minimums stand.
  int spare = width;
  for (std::size_t i = 0; i < children.size(); ++i) {
    gtk_widget_measure(children[i], GTK_ORIENTATION_HORIZONTAL, height, &widths[i], &naturals[i], nullptr, nullptr);
    spare -= widths[i];
  }
  // The details pane gets what it asks for first.
  for (std::size_t i = 0; i < children.size() && spare > 0; ++i) {
    if (!TW_IS_DETAILS_PANE(children[i])) continue;
    const int grow = std::min(std::max(naturals[i] - widths[i], 0), spare);
    widths[i] += grow;
    spare -= grow;
  }
  std::vector<std::size_t> expanding;
  for (std::size_t i = 0; i < children.size(); ++i)
    if (gtk_widget_compute_expand(children[i], GTK_ORIENTATION_HORIZONTAL)) expanding.push_back(i);
  if (spare > 0 && !expanding.empty()) {
    const int k = static_cast<int>(expanding.size());
    for (std::size_t j = 0; j < expanding.size(); ++j) {
      // The last expanding child takes all that is left, so integer division loses no pixel.
      const int share = j + 1 == expanding.size() ? spare : spare / k;
      widths[expanding[j]] += share;
      spare -= share;
    }
  }
  const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  int placed = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Right to left, the same order runs from the right edge: in a row of 1000, a first child 4
    // wide sits at 996.
    const int x = rtl ? width - placed - widths[i] : placed;
    const GtkAllocation box{x, 0, widths[i], height};
    gtk_widget_size_allocate(children[i], &box, -1);
    placed += widths[i];
  }
}

}  // namespace

static void tw_pane_row_layout_init(TwPaneRowLayout*) {}

static void tw_pane_row_layout_class_init(TwPaneRowLayoutClass* klass) {
  GtkLayoutManagerClass* layout = GTK_LAYOUT_MANAGER_CLASS(klass);
  layout->measure = measure;
  layout->allocate = allocate;
}

namespace tw {

void install_pane_row_layout(GtkWidget* row) {
  gtk_widget_set_layout_manager(row, GTK_LAYOUT_MANAGER(g_object_new(TW_TYPE_PANE_ROW_LAYOUT, nullptr)));
}

}  // namespace tw
