// Opening the folder that holds an item shown away from it (a search result, a recent file, a
// gallery picture): there the item is selected and focused once the folder is listed.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

class BrowserWindow;

enum class OpenTarget : std::uint8_t { CurrentTab = 0, NewTab = 1, NewWindow = 2 };

// The item's folder in the active tab, a background tab or a new window; an item without a
// parent opens nothing, and a failure is told once in this window's toast.
void open_item_location(BrowserWindow& window, const std::string& item, OpenTarget target);
// The active tab's next listing selects and focuses the item.
void select_after_load(BrowserWindow& window, const std::string& item);
// "Open file location" and its tab and window forms follow the selection: one item shown away
// from its folder; "show-target", one link.
void update_result_location_actions(BrowserWindow& window);

}  // namespace tw
