// The active tab remembers the selection of its pane before its location is left or listed
// again, so that the next listing selects the same items; a selection that was asked to be
// restored (revealed items) is never overwritten. And the details pane hears what
// the active pane shows: its selected items, the selected drives of This PC, or the folder.
#pragma once

#include <optional>

#include "tw-app/window/this_pc/this_pc_page.hpp"

namespace tw {

class BrowserWindow;
struct DetailsRequest;

void store_selection_in_tab(BrowserWindow& window);

// The selected drive tiles while the active tab shows This PC (not its search results).
[[nodiscard]] std::optional<ThisPcTiles> this_pc_selection(BrowserWindow& window);
// The request for the active pane as it is now; none without an active tab.
[[nodiscard]] std::optional<DetailsRequest> details_request_for_selection(BrowserWindow& window);
// Hands that request to the details pane; false when a fault inside was caught and skipped.
bool update_details_for_selection(BrowserWindow& window);
// The same, once per frame however often the selection changes before it.
void queue_details_update(BrowserWindow& window);

}  // namespace tw
