/*
 * Wraps a single child, passes its size requests and allocation through unchanged, and calls a
 * function after each allocation. This gives the owner a moment when the child's new layout can be
 * read.
 */
#include "tw-app/folder_view/cells/tile_lines.hpp"

#include <utility>

struct _TwTileLines {
  GtkWidget parent_instance;
  GtkWidget* child;
  // A pointer, since GObject memory is zeroed without running constructors; init creates the
  // function object and finalize deletes it.
  std::function<void()>* after_allocate;
};


G_DEFINE_FINAL_TYPE(TwTileLines, tw_tile_lines, GTK_TYPE_WIDGET)

static void tw_tile_lines_init(TwTileLines* self) {
  self->child = nullptr;
  self->after_allocate = new std::function<void()>();
}

// Emptying the function releases whatever it captured and stops further calls. The object itself
// stays until finalize, so an allocation can still test it.
static void tw_tile_lines_dispose(GObject* object) {
  auto* self = TW_TILE_LINES(object);
  *self->after_allocate = nullptr;
  if (self->child != nullptr) gtk_widget_unparent(std::exchange(self->child, nullptr));
  G_OBJECT_CLASS(tw_tile_lines_parent_class)->dispose(object);
}

static void tw_tile_lines_finalize(GObject* object) {
  delete TW_TILE_LINES(object)->after_allocate;
  G_OBJECT_CLASS(tw_tile_lines_parent_class)->finalize(object);
}

static GtkSizeRequestMode tw_tile_lines_request_mode(GtkWidget* widget) {
  GtkWidget* child = TW_TILE_LINES(widget)->child;
  return child != nullptr ? gtk_widget_get_request_mode(child) : GTK_SIZE_REQUEST_CONSTANT_SIZE;
}

static void tw_tile_lines_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                  int* natural, int* minimum_baseline, int* natural_baseline) {
  GtkWidget* child = TW_TILE_LINES(widget)->child;
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  if (child != nullptr)
    gtk_widget_measure(child, orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
}

static void tw_tile_lines_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = TW_TILE_LINES(widget);
  if (self->child != nullptr) gtk_widget_allocate(self->child, width, height, baseline, nullptr);
  // Runs after the child has its new size but still inside the layout pass, so the function should
  // put off changes to the widget tree.
  if (*self->after_allocate) (*self->after_allocate)();
}

static void tw_tile_lines_class_init(TwTileLinesClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_tile_lines_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_tile_lines_finalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_request_mode = tw_tile_lines_request_mode;
  widget->measure = tw_tile_lines_measure;
  widget->size_allocate = tw_tile_lines_allocate;
  gtk_widget_class_set_css_name(widget, "tilelines");
}

namespace tw {

// Parenting takes over the child's floating reference. An empty function is allowed and is skipped
// at allocation.
TwTileLines* TileLines::create(GtkWidget* child, std::function<void()> after_allocate) {
  auto* self = TW_TILE_LINES(g_object_new(TW_TYPE_TILE_LINES, nullptr));
  self->child = child;
  gtk_widget_set_parent(child, GTK_WIDGET(self));
  *self->after_allocate = std::move(after_allocate);
  return self;
}

}  // namespace tw
