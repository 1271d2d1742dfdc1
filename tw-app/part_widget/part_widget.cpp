#include "tw-app/part_widget/part_widget.hpp"

namespace tw {

void init_part_widget_class(GtkWidgetClass* klass, const char* css_name) {
  gtk_widget_class_set_css_name(klass, css_name);
  gtk_widget_class_set_layout_manager_type(klass, GTK_TYPE_BOX_LAYOUT);
}

void set_part_orientation(GtkWidget* widget, GtkOrientation orientation) {
  gtk_orientable_set_orientation(GTK_ORIENTABLE(gtk_widget_get_layout_manager(widget)), orientation);
}

void drop_part_children(GtkWidget* widget) {
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
}

GtkLabel* append_part_label(GtkWidget* parent, const char* text, const char* css_class) {
  GtkWidget* label = gtk_label_new(text);
  if (css_class != nullptr) gtk_widget_add_css_class(label, css_class);
  gtk_widget_set_parent(label, parent);
  return GTK_LABEL(label);
}

GtkButton* append_part_button(GtkWidget* parent, const char* label, const char* css_class) {
  GtkWidget* button = gtk_button_new_with_label(label);
  if (css_class != nullptr) gtk_widget_add_css_class(button, css_class);
  gtk_widget_set_parent(button, parent);
  return GTK_BUTTON(button);
}

}  // namespace tw
