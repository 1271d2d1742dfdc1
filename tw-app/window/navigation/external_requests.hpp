// Requests of other programs carried out in a window: folders opened in tabs, items shown
// selected in their folders (a tab that shows the folder already is reused), and such tabs kept
// from mounting shares on their own unless the user allowed it, and from opening a file named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

class BrowserWindow;

enum class ExternalRequestMode : std::uint8_t { OpenFolders = 0, ShowItems = 1, ShowItemProperties = 2 };

struct ExternalRequest {
  std::vector<std::string> addresses;  // normalised, in the order given
  ExternalRequestMode mode = ExternalRequestMode::OpenFolders;
};

struct FolderGroup {
  std::string folder;
  std::vector<std::string> items;
  friend bool operator==(const FolderGroup&, const FolderGroup&) = default;
};

// Items grouped by their folders, in the order the folders first appear; an item without a
// parent goes under `fallback`.
[[nodiscard]] std::vector<FolderGroup> group_items_by_folder(const std::vector<std::string>& items,
                                                             const std::string& fallback);
// Sixteen folders or more are opened only after the question.
void handle_external_request(BrowserWindow& window, ExternalRequest request);
// Whether the request, carried out in a window whose only tab shows `shown`, opens a tab of
// its own in front of that one at once.
[[nodiscard]] bool opens_tab_in_front(BrowserWindow& window, const ExternalRequest& request, std::string_view shown);
void reveal_in_existing_tab(BrowserWindow& window, const FolderGroup& group);
void reveal_in_new_tab(BrowserWindow& window, const FolderGroup& group);
// The items to select when the tab's list arrives, marked as asked for.
void set_tab_selection(BrowserWindow& window, TabId tab, std::vector<std::string> addresses);
// The tab shows a place another program named: it mounts nothing unasked (unless the user lets
// outside shares connect), and a file named there is chosen in its folder, never opened.
void hold_for_outside(BrowserWindow& window, TabState& tab);

}  // namespace tw
