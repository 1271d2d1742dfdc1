/*
 * Closes the picker window and connects its keys; a plain Escape takes the same way out as any
 * other caller of the close function.
 */
#include "tw-app/window/picker/picker.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/picker/picker_state.hpp"
#include "tw-app/window/picker/picker_keys.hpp"

namespace tw {

void close_picker_window(BrowserWindow& window) {
  // The answer is dropped first, since gtk_window_close can run close handlers before it returns.
  if (SharedPicker state = picker_state(window)) state->answer.reset();
  gtk_window_close(GTK_WINDOW(window.widget()));
}

void install_picker_keys(BrowserWindow& window) {
  GObject* widget = G_OBJECT(window.widget());
  // The mark lives on the widget, so a second call cannot add the controllers twice and have one
  // key press handled twice.
  if (g_object_get_data(widget, "tw-picker-keys") != nullptr) return;
  g_object_set_data(widget, "tw-picker-keys", GINT_TO_POINTER(1));
  add_picker_key_controllers(GTK_WIDGET(window.widget()));
  // Escape alone, once nothing inside the window took it.
  GtkEventController* escape = gtk_event_controller_key_new();
  gtk_event_controller_set_name(escape, "tw-picker-escape");
  g_signal_connect(escape, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer) {
                     // Only these modifiers hold Escape back; Caps Lock is not among them and does
                     // not stop it.
                     constexpr auto held = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK |
                                                           GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);
                     if (keyval != GDK_KEY_Escape || (state & held) != 0) return gboolean(FALSE);
                     // The window is found from the controller's widget, so the handler carries no
                     // pointer that could outlive it.
                     GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
                     if (!TW_IS_BROWSER_WINDOW(widget)) return gboolean(FALSE);
                     close_picker_window(BrowserWindow::of(TW_BROWSER_WINDOW(widget)));
                     return gboolean(TRUE);
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window.widget()), escape);
}

}  // namespace tw
