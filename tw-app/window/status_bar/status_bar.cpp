#include "tw-app/window/status_bar/status_bar.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwStatusBar {
  GtkWidget parent_instance;
  GtkLabel* counts;
  GtkButton* update_indicator;
  GtkImage* update_image;
  GtkLabel* update_label;
};

G_DEFINE_FINAL_TYPE(TwStatusBar, tw_status_bar, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_status_bar_init(TwStatusBar* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->counts = tw::append_part_label(widget, "", "counts");
  gtk_widget_set_hexpand(GTK_WIDGET(self->counts), TRUE);
  gtk_label_set_xalign(self->counts, 0);
  self->update_indicator = GTK_BUTTON(gtk_button_new());
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  self->update_image = GTK_IMAGE(gtk_image_new());
  self->update_label = GTK_LABEL(gtk_label_new(""));
  gtk_box_append(GTK_BOX(inner), GTK_WIDGET(self->update_image));
  gtk_box_append(GTK_BOX(inner), GTK_WIDGET(self->update_label));
  gtk_button_set_child(self->update_indicator, inner);
  gtk_widget_set_visible(GTK_WIDGET(self->update_indicator), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(self->update_indicator), widget);
}

static void tw_status_bar_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_status_bar_parent_class)->dispose(object);
}

static void tw_status_bar_class_init(TwStatusBarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_status_bar_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "statusbar");
}

namespace tw {

GtkLabel* StatusBar::counts(TwStatusBar* bar) { return bar->counts; }
GtkButton* StatusBar::update_indicator(TwStatusBar* bar) { return bar->update_indicator; }

}  // namespace tw
