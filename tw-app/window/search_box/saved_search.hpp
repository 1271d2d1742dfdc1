// Saved searches from a window: the Save search command, opening one from the navigation pane
// and forgetting one.
#pragma once

#include <string>

namespace tw {

class BrowserWindow;

// The window's search (folder, text, scope and "search in") saved under its label; the toast
// says how it went.
void save_search(BrowserWindow& window);
// Goes to the folder and searches the text there, with the saved scope and "search in" when the
// record is still there.
void open_saved_search(BrowserWindow& window, const std::string& folder, const std::string& text);
// The first record of that folder and text (byte for byte) is forgotten; none changes nothing.
void forget_saved_search(BrowserWindow& window, const std::string& folder, const std::string& text);

}  // namespace tw
