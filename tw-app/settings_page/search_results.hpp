// The results of a settings search: one list of the matching rows and status cards under the
// name of their category. The list view makes widgets only for the entries on screen, so a key
// costs the same however many settings match; picking an entry opens it on its category's page.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-app/settings_page/settings_target.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SETTINGS_RESULT (tw_settings_result_get_type())
G_DECLARE_FINAL_TYPE(TwSettingsResult, tw_settings_result, TW, SETTINGS_RESULT, GObject)
G_END_DECLS

namespace tw {

// One entry of the list: a matching row or card of the category, or (no match) its heading.
struct SearchResult {
  SettingsCategory category;
  GtkWidget* match = nullptr;
};

class SearchResults {
 public:
  // The list in its scroller; `open` hears the entry the user picks (never a heading).
  [[nodiscard]] static GtkWidget* create(std::function<void(const SearchResult&)> open);
  // Replaces the entries in one change, so the list binds only what it shows again.
  static void set(GtkWidget* results, const std::vector<SearchResult>& entries);
  [[nodiscard]] static std::vector<SearchResult> entries(GtkWidget* results);
  // Scrolls to the top, or to the category's heading.
  static void scroll_to_top(GtkWidget* results);
  static void scroll_to_category(GtkWidget* results, SettingsCategory category);
  // What an entry shows: its title and the line below it.
  [[nodiscard]] static std::pair<std::string, std::string> texts(const SearchResult& entry);
};

}  // namespace tw
