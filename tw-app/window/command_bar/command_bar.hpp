// The command bar under the navigation row: the New menu, the appearance button and the update button (hidden until an update waits).
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_COMMAND_BAR (tw_command_bar_get_type())
G_DECLARE_FINAL_TYPE(TwCommandBar, tw_command_bar, TW, COMMAND_BAR, GtkWidget)
G_END_DECLS

namespace tw {

class CommandBar {
 public:
  static GtkMenuButton* new_menu_button(TwCommandBar* bar);
  static GtkMenuButton* appearance_button(TwCommandBar* bar);
  static GtkButton* update_button(TwCommandBar* bar);
  static GtkLabel* update_label(TwCommandBar* bar);
  // The popover of the New menu button, once it has one.
  static GtkPopover* menu_popover(TwCommandBar* bar);
  // The appearance button shows the effective scheme: "Dark" or "Light", with its icon.
  static void set_appearance_look(TwCommandBar* bar, bool dark);
  static const char* appearance_text(TwCommandBar* bar);
};

}  // namespace tw
