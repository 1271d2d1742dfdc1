// What a shown search does when the pane moves to another place.
#pragma once

namespace tw {

class BrowserWindow;

// The shown search ends and the active pane's selection is cleared; with the strip's "Keep search
// when changing folders" on, a new visit carries the search to the folder arrived at instead.
void leave_search_for_navigation(BrowserWindow& window, bool history_move);

// Arriving at a history entry: the search box is emptied, and a search step puts its text back.
// Its text comes back, and the result the tab had selected there is selected again once the
// results are shown; the step's scope, "search in" and options come back with it.
void restore_search_step(BrowserWindow& window);

// F5 in a search: the cache root that equals, holds or lies inside the folder is scanned
// again, and the search the box holds runs again at once.
void start_live_search(BrowserWindow& window);

}  // namespace tw
