// The body of one settings page: its title (with a back arrow on a sub-page), a lead sentence
// and the column of status cards, groups and paragraphs, kept at a reading width of 820 px.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "tw-app/settings_page/search_query.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SETTINGS_SECTION (tw_settings_section_get_type())
G_DECLARE_FINAL_TYPE(TwSettingsSection, tw_settings_section, TW, SETTINGS_SECTION, GtkWidget)
G_END_DECLS

namespace tw {

enum class SectionItemKind { StatusCard, Group, Other };

class SettingsSection {
 public:
  // Title and lead are English message ids.
  [[nodiscard]] static TwSettingsSection* create(const std::string& title, const std::string& lead, bool with_back);
  [[nodiscard]] static GtkBox* body(TwSettingsSection* section);
  // The back arrow of a sub-page, or null.
  [[nodiscard]] static GtkButton* back(TwSettingsSection* section);
  // In the search results the lead is hidden.
  static void set_in_results(TwSettingsSection* section, bool in_results);
  // Applies the query to the body's cards and groups (other items show only without a query);
  // returns the matched cards and the rows left visible.
  static std::size_t apply_search(TwSettingsSection* section, const SearchQuery& query);
  // The same for one item of the body.
  static std::size_t apply_item_search(GtkWidget* item, const SearchQuery& query);
  // What apply_search would count, changing nothing.
  [[nodiscard]] static std::size_t count_matches(TwSettingsSection* section, const SearchQuery& query);
  // The first visible card, or the first visible row of a group, or null.
  [[nodiscard]] static GtkWidget* first_match(TwSettingsSection* section);
};

[[nodiscard]] SectionItemKind section_item_kind(GtkWidget* widget);

// A paragraph of a page's body; the text arrives translated.
[[nodiscard]] GtkWidget* settings_paragraph(const std::string& text);
// A note of a page's body: a glyph and a translated text.
[[nodiscard]] GtkWidget* settings_note(std::string_view glyph, const std::string& text);

}  // namespace tw
