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

// Runs the search the box holds again, as when its text was just typed.
// Hook: the search interface updates the index roots of the scope and runs the live search;
// until then the window's reaction to a changed search runs again.
void start_live_search(BrowserWindow& window);

}  // namespace tw
