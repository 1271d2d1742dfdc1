// The picker window of the file-chooser portal, as the window's keys need it.
// Hook: the portal back end grows these in place (answering the request before closing,
// the picker's own controls); for now a picker is a browser window in picker mode whose
// controls are the picker bar.
#pragma once

namespace tw {

class BrowserWindow;

// Closes the picker window.
void close_picker_window(BrowserWindow& window);
// Whether the window is a picker and the keyboard focus lies in its own controls.
bool picker_has_focus(BrowserWindow& window);
// The picker's two key controllers (quit and new folder), once per window.
void install_picker_keys(BrowserWindow& window);

}  // namespace tw
