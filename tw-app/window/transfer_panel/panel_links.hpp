// Links in the panel's texts and in the file conflict window open their location in a new
// window of the panel's browser window, never in another program.
#pragma once

#include <gtk/gtk.h>

namespace tw {

// "activate-link" of such a label; `data` is a WeakObject<TwTransferPanel>. Always handled.
gboolean open_panel_link(GtkLabel* label, const char* uri, gpointer data);

}  // namespace tw
