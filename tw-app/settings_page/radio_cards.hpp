// Large choice cards that behave as one radio group: a single Tab stop landing on the chosen
// card, and arrow keys that move the choice from card to card.
#pragma once

#include <gtk/gtk.h>

#include <vector>

G_BEGIN_DECLS
#define TW_TYPE_RADIO_CARDS (tw_radio_cards_get_type())
G_DECLARE_FINAL_TYPE(TwRadioCards, tw_radio_cards, TW, RADIO_CARDS, GtkWidget)
G_END_DECLS

namespace tw {

class RadioCards {
 public:
  // The child lays the cards out; the cards are check buttons of one group, in arrow-key order.
  [[nodiscard]] static TwRadioCards* create(GtkWidget* child, const std::vector<GtkCheckButton*>& cards);
  // Moves the choice by one card from the focused one; false when no card has the focus.
  static bool step_focus(TwRadioCards* widget, int step);
};

}  // namespace tw
