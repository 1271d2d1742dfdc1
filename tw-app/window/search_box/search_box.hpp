// The search box of the navigation row. Its entry waits 120 ms of quiet typing before "search-changed"; emptying it ends the search.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_SEARCH_BOX (tw_search_box_get_type())
G_DECLARE_FINAL_TYPE(TwSearchBox, tw_search_box, TW, SEARCH_BOX, GtkWidget)
G_END_DECLS

namespace tw {

class SearchBox {
 public:
  static GtkSearchEntry* entry(TwSearchBox* box);
  // Whether the box holds more than white space: a search is typed. False without a box.
  static bool has_search_text(TwSearchBox* box);
};

}  // namespace tw
