#include "tw-app/icons/glyph_widget.hpp"

#include "tw-core/base/plain_subclass.hpp"

namespace {

GtkWidgetClass* image_class = nullptr;

// A GtkImage is as tall as it is wide, so the height is the width it measures, which needs no
// font; the baseline stays unset, as it is for any widget that does not align by one.
void measure(GtkWidget* widget, GtkOrientation, int for_size, int* minimum, int* natural, int* minimum_baseline,
             int* natural_baseline) {
  image_class->measure(widget, GTK_ORIENTATION_HORIZONTAL, for_size, minimum, natural, nullptr, nullptr);
  *minimum_baseline = -1;
  *natural_baseline = -1;
}

void class_init(gpointer klass, gpointer) {
  image_class = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
  GTK_WIDGET_CLASS(klass)->measure = measure;
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "image");
}

}  // namespace

GType tw_glyph_image_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    const GType registered = tw::register_plain_subclass(GTK_TYPE_IMAGE, "TwGlyphImage", class_init);
    g_once_init_leave(&type, registered);
  }
  return type;
}

namespace tw {

GtkWidget* glyph_image_new() { return GTK_WIDGET(g_object_new(TW_TYPE_GLYPH_IMAGE, nullptr)); }

}  // namespace tw
