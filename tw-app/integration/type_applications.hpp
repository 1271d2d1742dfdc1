// The "Apps for this type" window: the applications of one content type, made the default,
// added, removed or reset in the user's own associations, until the window is closed.
#pragma once

#include <gtk/gtk.h>

#include <string>

typedef struct _TwDialog TwDialog;

namespace tw {

// Main thread; the window lists, changes and lists again until it is closed.
TwDialog* show_type_applications(GtkWindow* parent, std::string content_type);

}  // namespace tw
