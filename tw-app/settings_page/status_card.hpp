// The card at the head of a settings category: a round badge with the category's glyph, a
// one-line state with a line under it, an optional notice, and the category's main buttons.
// It only shows what its owner hands it.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/search_query.hpp"

G_BEGIN_DECLS
#define TW_TYPE_STATUS_CARD (tw_status_card_get_type())
G_DECLARE_FINAL_TYPE(TwStatusCard, tw_status_card, TW, STATUS_CARD, GtkBox)
G_END_DECLS

namespace tw {

struct StatusCardSpec {
  std::string title;
  std::string text;
  std::optional<std::string> notice;
  int glyph = -1;  // an icon code
};

class StatusCard {
 public:
  // The texts arrive translated; the actions are appended in order.
  static TwStatusCard* create(const StatusCardSpec& spec, const std::vector<GtkWidget*>& actions);
  static void set_title(TwStatusCard* card, const std::string& text);
  static void set_text(TwStatusCard* card, const std::string& text);
  static GtkLabel* title_label(TwStatusCard* card);
  static GtkLabel* text_label(TwStatusCard* card);
  static GtkLabel* notice_label(TwStatusCard* card);
  static GtkBox* actions(TwStatusCard* card);
  static GtkImage* glyph(TwStatusCard* card);
  // Matches the title and the actions' texts as names, the text as a description; true when
  // the card matched.
  static bool apply_search(TwStatusCard* card, const SearchQuery& query);
  [[nodiscard]] static MatchOutcome search_outcome(TwStatusCard* card, const SearchQuery& query);
  // Marks the card and focuses its first sensitive action; false when none took the focus.
  static bool jump_to(TwStatusCard* card);
};

}  // namespace tw
