// The picker window's own keys: the quit keys close only the picker, and the new-folder keys
// make a folder from the picker's controls. Both controllers run in the capture phase.
#pragma once

#include <gtk/gtk.h>

namespace tw {

// Closes the picker; always taken, so quitting is never reached from a picker window.
gboolean picker_close_callback(GtkWidget* widget, GVariant* args, gpointer data);
// Makes a folder when new-folder is enabled, the focus lies in the picker's controls and no
// dialog of the window is open; otherwise the key goes on to the other controllers.
gboolean picker_new_folder_callback(GtkWidget* widget, GVariant* args, gpointer data);
// Adds the two controllers to the window, with keys that follow the shortcut settings.
void add_picker_key_controllers(GtkWidget* window);

}  // namespace tw
