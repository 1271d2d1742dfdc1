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
#include "tw-core/search/facets.hpp"
#include "tw-core/search/typed_facets.hpp"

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
// "Keep search when changing folders": the same text runs again in the folder now shown, its step
// written into that folder's entry; without a folder to search in, the search ends.
void rerun_search_here(BrowserWindow& window);
// The shown search stops and lets go of its results until it runs again in the next folder.
void hold_search_for_next_folder(BrowserWindow& window);
// The box holds text to search for (white space alone is none).
[[nodiscard]] bool search_active(BrowserWindow& window);
// A listing of the shown folder or a change of the cache's contents: the search runs again when
// its road changed, and a cached one is refreshed in place.
void run_search(BrowserWindow& window);
// A listing of the shown folder was applied: a cached search is checked again, and finished
// live results follow the folder's changes in place.
void search_listing_applied(BrowserWindow& window);
// The strip's "search in" and options: a change of contents runs the search again, the options
// only filter what is shown and rewrite the step.
void apply_search_options(BrowserWindow& window, bool contents, const SearchFacets& strip_facets);
// A choice of the Search options menu: with the options in the box it is written into the text
// (false when the text already says it), else it joins the chosen options.
bool set_search_option(BrowserWindow& window, const SearchOption& option);
void set_search_contents(BrowserWindow& window, bool contents);
// Colour tags switched on or off: a shown search reads its text again and, when off, loses its tag.
void follow_colour_tags_in_search(BrowserWindow& window, bool on);
// "search-depth": only the shown folder is searched.
void set_search_current_only(BrowserWindow& window, bool current_only);
// The strip's scope: every cached folder is searched, or the folder and its subfolders.
void set_search_all_cached(BrowserWindow& window, bool all_cached);
// A step's choices are put back before its text; the selection held for it stays until
// end_search_restore.
void restore_search_choices(BrowserWindow& window, const SearchFacets& strip_facets, bool all_cached, bool contents,
                            bool current_only);
void end_search_restore(BrowserWindow& window);
// The text is being searched: a run is under way or the cache has not read its roots yet.
[[nodiscard]] bool search_busy(BrowserWindow& window);
// The last run's failure, shown in the strip and in place of the results.
[[nodiscard]] std::optional<std::string> search_failure(BrowserWindow& window);
// What the empty pane says during a search: the failure, or the road's "no match" text.
[[nodiscard]] std::optional<std::string> search_empty_page_text(BrowserWindow& window);
// The scope and "search in" of the window's search, as a saved search keeps them.
struct SearchScope {
  bool all_cached = false;
  bool contents = false;
};
[[nodiscard]] SearchScope search_scope(BrowserWindow& window);
// For the next text put into the box: no run of its own.
void set_search_scope(BrowserWindow& window, const SearchScope& scope);
// The road of the last run, while a search runs or shows results.
[[nodiscard]] std::optional<SearchRoad> search_road(BrowserWindow& window);
// A run is under way: its results may still come.
[[nodiscard]] bool search_pending(BrowserWindow& window);
// Text was typed and its run waits for the box's delay.
[[nodiscard]] bool search_waiting(BrowserWindow& window);
// The box holds text and its search is running now.
[[nodiscard]] bool search_running(BrowserWindow& window);
// File operations changed these folders: the search cache checks them again.
void note_search_changes(BrowserWindow& window, std::vector<std::string> folders);
// An item of the shown results was renamed: it is shown by its new name in place and selected,
// wherever below the searched folder it lies (no listing of the shown folder sees it there).
void follow_renamed_result(BrowserWindow& window, const std::string& old_uri, const std::string& new_uri);
// A folder was listed: it counts towards the often opened folders.
void note_search_folder_opened(BrowserWindow& window, const std::string& folder);
// The last run found more matches than are shown.
[[nodiscard]] bool search_capped(BrowserWindow& window);

}  // namespace tw
