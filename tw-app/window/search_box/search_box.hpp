// The search box of the navigation row, built from its template. Its entry waits 120 ms of quiet
// typing before "search-changed"; emptying it ends the search.
#pragma once

#include <gtk/gtk.h>

#include <string>

G_BEGIN_DECLS
#define TW_TYPE_SEARCH_BOX (tw_search_box_get_type())
G_DECLARE_FINAL_TYPE(TwSearchBox, tw_search_box, TW, SEARCH_BOX, GtkBox)
G_END_DECLS

namespace tw {

class SearchBox {
 public:
  static GtkSearchEntry* entry(TwSearchBox* box);
  static GtkImage* magnifier(TwSearchBox* box);
  // Replaces the text; the entry reports it as if typed.
  static void set_text(TwSearchBox* box, const std::string& text);
  // "Search {title}" as the placeholder and the entry's accessible label.
  static void set_placeholder(TwSearchBox* box, const std::string& title);
  [[nodiscard]] static const std::string& placeholder(TwSearchBox* box);
  // Whether the box holds more than white space: a search is typed. False without a box.
  static bool has_search_text(TwSearchBox* box);
};

}  // namespace tw
