// What a browser window gives its command palette: its recent folders, its Quick access
// places, navigation with the failure in the toast, and the way back to the active pane.
#pragma once

namespace tw {

class BrowserWindow;

void install_palette_host(BrowserWindow& window);

}  // namespace tw
