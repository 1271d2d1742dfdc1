// The active tab remembers the selection of its pane before its location is left or listed
// again, so that the next listing selects the same items; a selection that waits to be restored
// (revealed items, a step of the history) is never overwritten.
#pragma once

namespace tw {

class BrowserWindow;

void store_selection_in_tab(BrowserWindow& window);

}  // namespace tw
