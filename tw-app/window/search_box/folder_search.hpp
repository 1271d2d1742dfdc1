// A window's search, from typing to results: every edit filters the shown folder at once; the
// box's delayed "search-changed" runs the search on its road (the folder only filtered, a live
// walk of the folder and its subfolders, or the search cache) and shows the results in the
// active pane in place of the folder until the text is emptied.
#pragma once

#include <cstdint>
#include <optional>

#include "tw-app/search/search_state.hpp"

namespace tw {

class BrowserWindow;

inline constexpr std::uint64_t kShownSearchResults = 500;

// On every change of the box's text.
void set_search_text(BrowserWindow& window);
// Runs the search the box holds (the box's "search-changed", F5 in a search).
void run_box_search(BrowserWindow& window);
// The road of the last run, while a search runs or shows results.
[[nodiscard]] std::optional<SearchRoad> search_road(BrowserWindow& window);
// A run is under way: its results may still come.
[[nodiscard]] bool search_pending(BrowserWindow& window);
// The last run found more matches than are shown.
[[nodiscard]] bool search_capped(BrowserWindow& window);

}  // namespace tw
