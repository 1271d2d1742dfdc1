// The Settings page of a window. Signal "back-to-files" (no arguments): the user leaves it.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_SETTINGS_PAGE (tw_settings_page_get_type())
G_DECLARE_FINAL_TYPE(TwSettingsPage, tw_settings_page, TW, SETTINGS_PAGE, GtkWidget)
G_END_DECLS

namespace tw {

class SettingsPage {
 public:
  static GtkButton* back_button(TwSettingsPage* page);
  static GtkSearchEntry* search_entry(TwSettingsPage* page);
};

}  // namespace tw
