#include "tw-app/window/picker/picker.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/picker_keys.hpp"

namespace tw {

void close_picker_window(BrowserWindow& window) {
  gtk_window_close(GTK_WINDOW(window.widget()));
}

bool picker_has_focus(BrowserWindow& window) {
  GtkWidget* controls = GTK_WIDGET(window.parts().picker_bar);
  if (!window.serves_file_chooser() || controls == nullptr) return false;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  return focus != nullptr && (focus == controls || gtk_widget_is_ancestor(focus, controls));
}

void install_picker_keys(BrowserWindow& window) {
  GObject* widget = G_OBJECT(window.widget());
  if (g_object_get_data(widget, "tw-picker-keys") != nullptr) return;
  g_object_set_data(widget, "tw-picker-keys", GINT_TO_POINTER(1));
  add_picker_key_controllers(GTK_WIDGET(window.widget()));
}

}  // namespace tw
