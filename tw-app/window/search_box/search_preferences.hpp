// What the window's search takes from the preferences after each settings change.
#pragma once

namespace tw {

class BrowserWindow;

// "searchContents": a changed value becomes the window's "search in" choice, for the running
// search (which searches again) or the next one; an unchanged one leaves the strip's choice.
void follow_search_contents_preference(BrowserWindow& window, bool contents);
// "showSearchFilterBar" and "searchOptionsInBox": a change shows at once in a running search's
// filter and strip (and, for the bar, the location the window shows).
void follow_search_bar_preferences(BrowserWindow& window, bool filter_bar, bool options_in_box);

}  // namespace tw
