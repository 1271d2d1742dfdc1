#pragma once
// How a menu button's toggle reads to assistive technology; shared by the window's menus and the
// settings pages' drop-downs.

#include <gtk/gtk.h>

namespace tw {

// Labels the widget and, when its first child is a toggle button, that child too.
void set_accessible_label(GtkWidget* widget, const char* text);

// Makes a menu button read as a button with a popup, expanded while its menu is open.
void sync_toggle_accessibility(GtkMenuButton* button, const char* label);

}  // namespace tw
