// What the window shows around a search: the command bar's search buttons, the states of the
// search option actions and the words the active pane highlights.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "tw-core/search/facets.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

struct SearchChrome {
  std::string text;          // as typed
  std::string words;         // the text without its option terms, which no name shows
  SearchFacets typed;        // parsed from the text
  SearchFacets chosen;       // the strip's or the menu's choices
  bool current_only = false;
  bool contents = false;
};

void sync_search_chrome(BrowserWindow& window, const SearchChrome& chrome);

// The words a pane's item cells highlight in their names; empty outside a search.
[[nodiscard]] const std::vector<std::string>& pane_highlight_terms(TwFolderPane* pane);

}  // namespace tw
