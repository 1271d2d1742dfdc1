// The picker window of the file-chooser portal, as the window's keys need it.
#pragma once

namespace tw {

class BrowserWindow;

// Drops any stored choice and closes the window, which answers Cancelled.
void close_picker_window(BrowserWindow& window);
// The picker's key controllers (quit, new folder and Escape), once per window.
void install_picker_keys(BrowserWindow& window);

}  // namespace tw
