// What a shown search does when the pane moves to another place.
#pragma once

namespace tw {

class BrowserWindow;

// Hook: the search interface ends the search (or carries it to the new folder) for a new
// visit and clears it for a history move; until then only the active pane's selection is
// cleared, which both do.
void leave_search_for_navigation(BrowserWindow& window, bool history_move);

// Arriving at a history entry: the search box is emptied, and a search step puts its text back.
// Hook: the search interface will put the step's scope and options back and run it; until then
// only its text comes back.
void restore_search_step(BrowserWindow& window);

// F5 in a search: the cache root that equals, holds or lies inside the folder is scanned
// again, and the search the box holds runs again at once.
void start_live_search(BrowserWindow& window);

}  // namespace tw
