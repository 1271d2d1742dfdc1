// "Clear Tidewell history": the recent files and folders this program recorded and the typed
// addresses, after a question.
#pragma once

#include <gtk/gtk.h>

namespace tw {

class BrowserWindow;

// Asks first; on "Clear" empties the recent list of the settings and the typed addresses,
// removes this program's own entries of the desktop's recent files (never another program's),
// and lists again every window that shows the recent locations.
void clear_history(BrowserWindow& window);

}  // namespace tw
