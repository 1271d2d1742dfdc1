// The notice above the Network page that says why discovery found nothing: its fixed text with
// the reason as tooltip, a menu that leads to help, and a close button.
#pragma once

#include <gtk/gtk.h>

namespace tw {

class BrowserWindow;

// Fills the (empty, hidden) bar: the text button that opens the help menu and the close button.
void build_network_info_bar(GtkBox* bar, GtkButton* text_button);
// Shows the bar while the active tab is the Network page and the window has a reason to show.
void refresh_network_notice(BrowserWindow& window);

}  // namespace tw
