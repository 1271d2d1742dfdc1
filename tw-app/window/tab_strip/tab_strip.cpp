#include "tw-app/window/tab_strip/tab_strip.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwTabStrip {
  GtkWidget parent_instance;
  GtkBox* tabs;
};

G_DEFINE_FINAL_TYPE(TwTabStrip, tw_tab_strip, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_tab_strip_init(TwTabStrip* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->tabs = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(self->tabs), "tabs");
  gtk_widget_set_parent(GTK_WIDGET(self->tabs), widget);
}

static void tw_tab_strip_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_tab_strip_parent_class)->dispose(object);
}

static void tw_tab_strip_class_init(TwTabStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_tab_strip_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "tabstrip");
}

namespace tw {

GtkBox* TabStrip::tabs(TwTabStrip* strip) { return strip->tabs; }

}  // namespace tw
