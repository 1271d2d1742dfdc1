// A click that acts on release only when its press started on the widget and was neither
// stopped (the pointer moved off) nor cancelled (a drag took the sequence over).
#pragma once

#include <gtk/gtk.h>

namespace tw {

using ArmedRelease = void (*)(GtkWidget* widget);

// Adds the gesture for `button` to the widget; `claim` claims the press so that the widgets
// below it do not also see it.
GtkGesture* add_armed_click(GtkWidget* widget, guint button, bool claim, ArmedRelease on_release);

}  // namespace tw
