// The ⓘ button beside a setting's title and the bubble of explanation it opens: under the
// pointer, or with the keyboard focus after keyboard navigation; Escape, leaving and hiding close it.
#pragma once

#include <gtk/gtk.h>

#include <string>

G_BEGIN_DECLS
#define TW_TYPE_INFO_BUTTON (tw_info_button_get_type())
G_DECLARE_FINAL_TYPE(TwInfoButton, tw_info_button, TW, INFO_BUTTON, GtkButton)
G_END_DECLS

namespace tw {

struct InfoBubble {
  TwInfoButton* button = nullptr;
  GtkPopover* popover = nullptr;
  GtkLabel* label = nullptr;
};

class InfoButton {
 public:
  // The setting's title names the button for assistive technologies; the text arrives translated.
  [[nodiscard]] static InfoBubble create(const std::string& setting, const std::string& text);
  // A further paragraph, after a blank line.
  static void append_paragraph(const InfoBubble& bubble, const std::string& text);
};

}  // namespace tw
