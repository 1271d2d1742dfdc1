// The Settings search: each change of the field's text walks the live rows and status cards of
// every category, moves the category pages onto one results page with a count, or shows that
// nothing matches; Enter jumps to the first match.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/settings_page/search_query.hpp"
#include "tw-app/settings_page/settings_page.hpp"

namespace tw {

// The texts of every label in the widget and below it, depth first, joined by spaces.
[[nodiscard]] std::string label_texts(GtkWidget* widget);
// Hidden unless the outcome is not a match; the match mark follows, the jump mark goes.
void apply_search_outcome(MatchOutcome outcome, GtkWidget* widget);

class SettingsSearch {
 public:
  // The counts and the page for no matches follow at once; the matches are shown from the top
  // down over the next frames while the page is mapped.
  static void run(TwSettingsPage* page, const std::string& text);
  // Shows at once what a run has yet to show.
  static void settle(TwSettingsPage* page);
  [[nodiscard]] static bool settled(TwSettingsPage* page);
  // The results, the page for no matches, or the target when the query has no words.
  static void show_outcome(TwSettingsPage* page);
  [[nodiscard]] static std::size_t category_matches(TwSettingsPage* page,
                                                    SettingsCategory category);
  // Focuses the first match in category order; false when there is none.
  static bool jump_to_first_match(TwSettingsPage* page);
  // Typing on the page goes on in the field, with the cursor at the end and nothing selected.
  static void keep_field_focus(GtkSearchEntry* field);
  [[nodiscard]] static const SearchQuery& query(TwSettingsPage* page);
  // Runs a shown search again after rows came or went, and shows the results or the page for
  // no matches when that changed.
  static void run_again(TwSettingsPage* page);
};

}  // namespace tw
