// What the window's search takes from the preferences after each settings change.
#pragma once

namespace tw {

class BrowserWindow;

// "searchContents": a changed value becomes the window's "search in" choice, for the running
// search (which searches again) or the next one; an unchanged one leaves the strip's choice.
void follow_search_contents_preference(BrowserWindow& window, bool contents);

}  // namespace tw
