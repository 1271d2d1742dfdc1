// The window's key shortcuts: the key commands (tabs, history, layout), the file-command keys
// and select-all, each in a controller of the window that the custom shortcuts refill.
#pragma once

#include "tw-app/window/browser_window.hpp"

namespace tw {

// Adds the window's shortcut controllers and fills them from the shortcut registry.
void install_window_shortcuts(BrowserWindow& window);

// Whether a widget takes typed text (an entry's text, a text view, a label being edited).
bool is_editable_text(GtkWidget* widget);

}  // namespace tw
