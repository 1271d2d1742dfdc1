// The address bar: the crumb strip, and the entry shown while the address is edited. It emits no signals of its own; the window connects to its entry.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_ADDRESS_BAR (tw_address_bar_get_type())
G_DECLARE_FINAL_TYPE(TwAddressBar, tw_address_bar, TW, ADDRESS_BAR, GtkWidget)
G_END_DECLS

namespace tw {

class AddressBar {
 public:
  static GtkEntry* entry(TwAddressBar* bar);
  static GtkBox* crumbs(TwAddressBar* bar);
  // Shows the entry (true) or the crumbs (false).
  static void set_editing(TwAddressBar* bar, bool editing);
  // The entry page is shown and the entry holds the keyboard focus.
  static bool is_editing(TwAddressBar* bar);
  static void set_text(TwAddressBar* bar, const char* text);
};

}  // namespace tw
