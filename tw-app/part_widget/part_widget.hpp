// Shared class set-up of the window's part widgets: a box layout, the CSS node name, and the
// children dropped on dispose. Each part is a GType of its own; this only saves the boilerplate.
#pragma once

#include <gtk/gtk.h>

namespace tw {

// In class_init: the CSS name and a box layout for the instances.
void init_part_widget_class(GtkWidgetClass* klass, const char* css_name);
// In init: the orientation of the instance's box layout.
void set_part_orientation(GtkWidget* widget, GtkOrientation orientation);
// In dispose: unparents every child.
void drop_part_children(GtkWidget* widget);
// A label child with the style class given.
GtkLabel* append_part_label(GtkWidget* parent, const char* text, const char* css_class);
// A button child with a label and the style class given.
GtkButton* append_part_button(GtkWidget* parent, const char* label, const char* css_class);

}  // namespace tw
