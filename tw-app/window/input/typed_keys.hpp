// Plain typing anywhere in a browser window that is not a text field reaches the active pane's
// type-to-select, through the input method when one is active.
#pragma once

#include <gtk/gtk.h>

namespace tw {

class BrowserWindow;

// A key whose character is printable, the compose key, or a dead key.
[[nodiscard]] bool is_typing_key(guint keyval);
// The window's key handler: true when the key went to type-to-select.
bool typed_key_pressed(BrowserWindow& window, GtkEventControllerKey* controller, guint keyval,
                       GdkModifierType modifiers);
// Installs the handler once per window (after the focused widget had the key).
void install_typed_keys(BrowserWindow& window);

}  // namespace tw
