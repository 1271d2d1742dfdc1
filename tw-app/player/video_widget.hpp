// The video widget the panes show a player in.
#pragma once

#include <gtk/gtk.h>

namespace tw {

// A GtkVideo of the stream whose big play symbol starts playing on the release of a click.
GtkWidget* video_widget_new(GtkMediaStream* stream);

}  // namespace tw
