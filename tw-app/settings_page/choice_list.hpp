// The drop-down of the settings rows: a button showing the chosen text and a chevron, opening a
// list in which a check mark marks the choice. The property "selected" is the chosen index (an
// index past the options chooses nothing); its change notification is the only report.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

G_BEGIN_DECLS
#define TW_TYPE_CHOICE_LIST (tw_choice_list_get_type())
G_DECLARE_FINAL_TYPE(TwChoiceList, tw_choice_list, TW, CHOICE_LIST, GtkPopover)
G_END_DECLS

namespace tw {

struct ChoiceButton {
  GtkMenuButton* button = nullptr;
  TwChoiceList* choices = nullptr;
};

class ChoiceList {
 public:
  // The texts arrive translated.
  [[nodiscard]] static ChoiceButton create(const std::vector<std::string>& options);
  [[nodiscard]] static guint selected(TwChoiceList* choices);
  static void set_selected(TwChoiceList* choices, guint index);
  // Picks the first option of that text as a click would; false when none has it.
  static bool choose_text(TwChoiceList* choices, const std::string& text);
  [[nodiscard]] static GtkListBox* list(TwChoiceList* choices);
};

}  // namespace tw
