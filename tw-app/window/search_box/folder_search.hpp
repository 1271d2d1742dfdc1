// A window's search, from typing to results: every edit filters the shown folder at once; the
// box's delayed "search-changed" runs the search on its road (the folder only filtered, a live
// walk of the folder and its subfolders, or the search cache) and shows the results in the
// active pane in place of the folder until the text is emptied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/search/search_state.hpp"

namespace tw {

class BrowserWindow;

inline constexpr std::uint64_t kShownSearchResults = 500;

// On every change of the box's text.
void set_search_text(BrowserWindow& window);
// Ends the shown search: no run, no results, an empty box, and the tab's history left as it is.
void clear_search(BrowserWindow& window);
// A restored step's selection (and scroll position), given to its results once they are shown.
void hold_search_view(BrowserWindow& window, std::uint64_t tab, std::vector<std::string> selected,
                      std::optional<double> scroll);
// Runs the search the box holds (the box's "search-changed", F5 in a search).
void run_box_search(BrowserWindow& window);
// The road of the last run, while a search runs or shows results.
[[nodiscard]] std::optional<SearchRoad> search_road(BrowserWindow& window);
// A run is under way: its results may still come.
[[nodiscard]] bool search_pending(BrowserWindow& window);
// File operations changed these folders: the search cache checks them again.
void note_search_changes(BrowserWindow& window, std::vector<std::string> folders);
// A folder was listed: it counts towards the often opened folders.
void note_search_folder_opened(BrowserWindow& window, const std::string& folder);
// The last run found more matches than are shown.
[[nodiscard]] bool search_capped(BrowserWindow& window);

}  // namespace tw
