/*
 * Wraps one child and may give it more width than the widget's own cell. Allocation tries the
 * enclosing row first if `row_span` is set, then the enclosing grid if `grid_span` is set, and
 * otherwise uses the cell's own size. Measuring keeps the natural width of a spanning heading at
 * its minimum, so the extra reach comes from allocation alone.
 */
#include "tw-app/folder_view/cells/heading_span.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

struct _TwHeadingSpan {
  GtkWidget parent_instance;
  GtkWidget* child;
  bool row_span;
  bool grid_span;
};

G_DEFINE_FINAL_TYPE(TwHeadingSpan, tw_heading_span, GTK_TYPE_WIDGET)

namespace {

// Finds the nearest ancestor with this CSS name, starting at the parent; null when there is none.
GtkWidget* ancestor_named(GtkWidget* widget, std::string_view name) {
  for (GtkWidget* w = gtk_widget_get_parent(widget); w != nullptr; w = gtk_widget_get_parent(w))
    if (name == gtk_widget_get_css_name(w)) return w;
  return nullptr;
}

}  // namespace

static void tw_heading_span_init(TwHeadingSpan* self) {
  self->child = nullptr;
  self->row_span = false;
  self->grid_span = false;
}

static void tw_heading_span_dispose(GObject* object) {
  auto* self = TW_HEADING_SPAN(object);
  if (self->child != nullptr) {
    // A widget must let go of its children in dispose. The pointer is cleared because dispose can
    // run more than once.
    gtk_widget_unparent(self->child);
    self->child = nullptr;
  }
  G_OBJECT_CLASS(tw_heading_span_parent_class)->dispose(object);
}

static void tw_heading_span_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                    int* natural, int* minimum_baseline, int* natural_baseline) {
  auto* self = TW_HEADING_SPAN(widget);
  *minimum_baseline = *natural_baseline = -1;
  if (self->child == nullptr) {
    *minimum = *natural = 0;
    return;
  }
  gtk_widget_measure(self->child, orientation, for_size, minimum, natural, nullptr, nullptr);
  // A spanning heading asks for no more than its cell: the room beyond is its neighbours'.
  if (orientation == GTK_ORIENTATION_HORIZONTAL && (self->row_span || self->grid_span)) *natural = *minimum;
}

static void tw_heading_span_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = TW_HEADING_SPAN(widget);
  if (self->child == nullptr) return;
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
  if (self->row_span) {
    GtkWidget* row = ancestor_named(widget, "row");
    if (row != nullptr && gtk_widget_compute_point(widget, row, &origin, &at)) {
      // Moves the child back to the row's left edge: for a cell at x = 120 in a row 800 wide, the
      // child starts at -120 and is 800 wide.
      graphene_point_t left = GRAPHENE_POINT_INIT(-at.x, 0);
      GskTransform* shift = gsk_transform_translate(nullptr, &left);
      // The allocation takes over `shift`, so it is not released here.
      gtk_widget_allocate(self->child, std::max(gtk_widget_get_width(row), width), height, -1, shift);
      return;
    }
  }
  if (self->grid_span) {
    GtkWidget* grid = ancestor_named(widget, "gridview");
    if (grid != nullptr && gtk_widget_compute_point(widget, grid, &origin, &at)) {
      // With a grid 1000 wide and the cell at 12.7, the reach is 1000 - (12 + 24) = 964. The
      // cell's own width is the lower bound.
      int reach = gtk_widget_get_width(grid) - (int(std::trunc(at.x)) + 24);
      gtk_widget_allocate(self->child, std::max(width, reach), height, baseline, nullptr);
      return;
    }
  }
  // Also reached when the row or grid is not found or the position can't be computed.
  gtk_widget_allocate(self->child, width, height, baseline, nullptr);
}

static void tw_heading_span_class_init(TwHeadingSpanClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_heading_span_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->measure = tw_heading_span_measure;
  widget->size_allocate = tw_heading_span_size_allocate;
  gtk_widget_class_set_css_name(widget, "headingspan");
}

namespace tw {

TwHeadingSpan* HeadingSpan::create(GtkWidget* child, bool row_span) {
  auto* span = TW_HEADING_SPAN(g_object_new(TW_TYPE_HEADING_SPAN, nullptr));
  span->row_span = row_span;
  // The child is drawn beyond this widget's bounds, which hidden overflow would cut off.
  gtk_widget_set_overflow(GTK_WIDGET(span), GTK_OVERFLOW_VISIBLE);
  gtk_widget_set_hexpand(GTK_WIDGET(span), TRUE);
  span->child = child;
  gtk_widget_set_parent(child, GTK_WIDGET(span));
  return span;
}

void HeadingSpan::set_grid_span(TwHeadingSpan* span, bool on) {
  span->grid_span = on;
  // Both measuring and allocation read the flag, so a redraw alone would not be enough.
  gtk_widget_queue_resize(GTK_WIDGET(span));
}

bool HeadingSpan::row_span(TwHeadingSpan* span) { return span->row_span; }

}  // namespace tw
