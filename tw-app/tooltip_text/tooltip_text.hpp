// A widget's tooltip set as gtk_widget_set_tooltip_text and _markup set it, without the
// pointer look-up GTK makes on every change. GTK asks the display where the pointer is, in
// case the widget's tooltip is showing; on X11 that is several round trips to the server,
// and a window sets dozens of tooltips while it is built. No tooltip can be showing for an
// unchanged text, or for a widget in no window or in one not yet realized: those skip it.
#pragma once

#include <gtk/gtk.h>

namespace tw {

void set_tooltip_text(GtkWidget* widget, const char* text);
void set_tooltip_markup(GtkWidget* widget, const char* markup);

}  // namespace tw
