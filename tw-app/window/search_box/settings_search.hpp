// The window's side of the settings page's Instant search group: binding the page to the
// application context, and the page's messages shown in the window's toast.
#pragma once

namespace tw {

class BrowserWindow;

void wire_settings_page(BrowserWindow& window);

}  // namespace tw
