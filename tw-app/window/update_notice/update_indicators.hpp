// The window's update indicators (the command bar's button, the status bar's indicator, the
// notice) and its sensitivity, following the context's update service.
#pragma once

namespace tw {

class BrowserWindow;

// Recomputes the three indicators from the update status and "showUpdateButton".
void refresh_update_button(BrowserWindow& window);
// Connects to the service's "state-changed" (dropped on dispose) and applies the state once:
// the indicators, then the whole window insensitive exactly while an update installs.
void follow_updates(BrowserWindow& window);

}  // namespace tw
