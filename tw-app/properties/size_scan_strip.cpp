#include "tw-app/properties/size_scan_strip.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwSizeScanStrip {
  GtkWidget parent_instance;
  GtkLabel* text;
};

G_DEFINE_FINAL_TYPE(TwSizeScanStrip, tw_size_scan_strip, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_size_scan_strip_init(TwSizeScanStrip* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->text = tw::append_part_label(widget, "", "text");
  gtk_widget_set_hexpand(GTK_WIDGET(self->text), TRUE);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_size_scan_strip_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_size_scan_strip_parent_class)->dispose(object);
}

static void tw_size_scan_strip_class_init(TwSizeScanStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_size_scan_strip_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "sizescanstrip");
}

namespace tw {

TwSizeScanStrip* SizeScanStrip::create() { return TW_SIZE_SCAN_STRIP(g_object_new(TW_TYPE_SIZE_SCAN_STRIP, nullptr)); }
GtkLabel* SizeScanStrip::text(TwSizeScanStrip* part) { return part->text; }

}  // namespace tw
