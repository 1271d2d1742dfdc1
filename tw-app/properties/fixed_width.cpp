/*
 * A single-child widget that asks for a set width, however wide its child would like to be, and
 * optionally for a set height. Both are wishes bounded below by the child's minimum, and the child
 * fills whatever space is finally allocated. Each setter that changes a size or the child queues a
 * new layout.
 */
#include "tw-app/properties/fixed_width.hpp"

#include <algorithm>

// A width of 0 falls back to the child's minimum width. A height of 0 leaves the height to the
// child.
struct _TwFixedWidth {
  GtkWidget parent_instance;
  GtkWidget* child;
  int width;
  int height;
};

G_DEFINE_FINAL_TYPE(TwFixedWidth, tw_fixed_width, GTK_TYPE_WIDGET)

static void tw_fixed_width_init(TwFixedWidth* self) {
  self->child = nullptr;
  self->width = 0;
  self->height = 0;
}

static void tw_fixed_width_dispose(GObject* object) {
  auto* self = TW_FIXED_WIDTH(object);
  // Dispose can run more than once, so the pointer is cleared after the child is released.
  if (self->child != nullptr) {
    gtk_widget_unparent(self->child);
    self->child = nullptr;
  }
  G_OBJECT_CLASS(tw_fixed_width_parent_class)->dispose(object);
}

static GtkSizeRequestMode tw_fixed_width_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

static void tw_fixed_width_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                   int* natural, int* minimum_baseline, int* natural_baseline) {
  auto* self = TW_FIXED_WIDTH(widget);
  *minimum_baseline = *natural_baseline = -1;
  if (self->child == nullptr) {
    *minimum = *natural = 0;
    return;
  }
  int child_min_width = 0;
  gtk_widget_measure(self->child, GTK_ORIENTATION_HORIZONTAL, -1, &child_min_width, nullptr, nullptr, nullptr);
  // With width 400, a child minimum of 250 gives minimum 250 and natural 400; a child minimum of
  // 450 gives 450 for both.
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    *minimum = child_min_width;
    *natural = std::max(child_min_width, self->width);
    return;
  }
  // A negative for_size means no width is known yet, so the height is worked out for the natural
  // width.
  const int width = for_size < 0 ? std::max(child_min_width, self->width) : for_size;
  int child_min = 0, child_nat = 0;
  gtk_widget_measure(self->child, GTK_ORIENTATION_VERTICAL, width, &child_min, &child_nat, nullptr, nullptr);
  // A set height of 300 over a child needing 340 yields 340, so the content is not cut off.
  if (self->height > 0) {
    *minimum = *natural = std::max(self->height, child_min);
    return;
  }
  *minimum = child_min;
  *natural = child_nat;
}

static void tw_fixed_width_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = TW_FIXED_WIDTH(widget);
  if (self->child != nullptr) gtk_widget_allocate(self->child, width, height, baseline, nullptr);
}

static void tw_fixed_width_class_init(TwFixedWidthClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_fixed_width_dispose;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_request_mode = tw_fixed_width_request_mode;
  widget->measure = tw_fixed_width_measure;
  widget->size_allocate = tw_fixed_width_size_allocate;
  gtk_widget_class_set_css_name(widget, "fixedwidth");
}

namespace tw {

TwFixedWidth* FixedWidth::create(GtkWidget* child, int width) {
  auto* box = TW_FIXED_WIDTH(g_object_new(TW_TYPE_FIXED_WIDTH, nullptr));
  box->width = width;
  set_child(box, child);
  return box;
}

void FixedWidth::set_child(TwFixedWidth* box, GtkWidget* child) {
  // Setting the same child again must stop here, since unparenting could destroy the widget about
  // to be put back. A new child must not have a parent yet.
  if (box->child == child) return;
  if (box->child != nullptr) gtk_widget_unparent(box->child);
  box->child = child;
  if (child != nullptr) gtk_widget_set_parent(child, GTK_WIDGET(box));
  gtk_widget_queue_resize(GTK_WIDGET(box));
}

GtkWidget* FixedWidth::child(TwFixedWidth* box) { return box->child; }

void FixedWidth::set_width(TwFixedWidth* box, int width) {
  box->width = width;
  gtk_widget_queue_resize(GTK_WIDGET(box));
}

int FixedWidth::width(TwFixedWidth* box) { return box->width; }

void FixedWidth::set_height(TwFixedWidth* box, int height) {
  if (box->height == height) return;
  box->height = height;
  gtk_widget_queue_resize(GTK_WIDGET(box));
}

int FixedWidth::height(TwFixedWidth* box) { return box->height; }

}  // namespace tw
