// Texts for the screen reader, sent the one way every part of the window sends them.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace tw {

// Sends `text` for `widget`; nothing goes out when GTK_A11Y is "none" (any case) or the widget
// has GTK's test accessibility context.
void announce_to_screen_reader(GtkWidget* widget, std::string_view text, GtkAccessibleAnnouncementPriority priority);

}  // namespace tw
