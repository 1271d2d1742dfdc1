// The video widget and the controls the panes show a player in.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace tw {

// A GtkVideo of the stream whose big play symbol starts playing on the release of a click.
GtkWidget* video_widget_new(GtkMediaStream* stream);
// A sound's controls (play button, times and speaker) for the stream.
GtkWidget* media_controls_new(GtkMediaStream* stream);
// A duration in microseconds as 4:05, or 1:02:09 from one hour on, rounded down to the second.
[[nodiscard]] std::string media_length_text(std::int64_t duration);

}  // namespace tw
