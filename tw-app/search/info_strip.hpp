// The strip over the results of a search: where to search, what to search in, and a clear button. Signals "scope-changed", "options-changed", "clear-requested" (no arguments).
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

G_BEGIN_DECLS
#define TW_TYPE_SEARCH_INFO_STRIP (tw_search_info_strip_get_type())
G_DECLARE_FINAL_TYPE(TwSearchInfoStrip, tw_search_info_strip, TW, SEARCH_INFO_STRIP, GtkWidget)
G_END_DECLS

namespace tw {

class SearchInfoStrip {
 public:
  // Selected positions: the scope (0 this folder, 1 everywhere) and "search in" (0 names, 1 contents).
  static guint scope_position(TwSearchInfoStrip* strip);
  static guint search_in_position(TwSearchInfoStrip* strip);
  static void set_scope_position(TwSearchInfoStrip* strip, guint position);
  static void set_search_in_position(TwSearchInfoStrip* strip, guint position);
  static GtkButton* clear_button(TwSearchInfoStrip* strip);
  // The strip's list titled with the name, in English or translated ("Search in": names, or
  // names and contents), or null.
  static GtkDropDown* build_options(TwSearchInfoStrip* strip, std::string_view name);
  // Chooses the list's option of that label; false when it has none.
  static bool choose_label(GtkDropDown* list, std::string_view label);
};

}  // namespace tw
