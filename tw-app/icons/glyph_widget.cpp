#include "tw-app/icons/glyph_widget.hpp"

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
    // GtkImage's structures are private, so the type takes their sizes from GObject rather
    // than from a struct of its own; it adds no fields.
    GTypeQuery query;
    g_type_query(GTK_TYPE_IMAGE, &query);
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(query.class_size);
    info.class_init = class_init;
    info.instance_size = static_cast<guint16>(query.instance_size);
    const GType registered =
        g_type_register_static(GTK_TYPE_IMAGE, g_intern_static_string("TwGlyphImage"), &info, G_TYPE_FLAG_FINAL);
    g_once_init_leave(&type, registered);
  }
  return type;
}

namespace tw {

GtkWidget* glyph_image_new() { return GTK_WIDGET(g_object_new(TW_TYPE_GLYPH_IMAGE, nullptr)); }

}  // namespace tw
