// A middle click on the address bar's breadcrumbs goes to the primary selection. Only a local
// absolute path or a program page opens at once; a file is revealed in its folder, never opened
// or run; anything else (a server, a web address) is put into the address entry for the user to
// confirm with Enter; text with control characters is refused. Nothing is expanded ($VAR, ~).
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

G_BEGIN_DECLS
typedef struct _TwAddressBar TwAddressBar;
G_END_DECLS

namespace tw {

struct PrimaryTarget {
  enum class Use { Ignore, Open, Reveal, Confirm };
  Use use = Use::Ignore;
  std::string address;  // what to open, reveal or show for confirmation
};

// What the selected text leads to.
PrimaryTarget primary_selection_target(std::string_view text);

// The middle-button gesture of the bar (pressed arms, stopped and cancel disarm, released acts).
void install_address_bar_middle_click(TwAddressBar* bar);
// Reads the display's primary selection and carries it out in the bar's window.
void go_to_primary_selection(TwAddressBar* bar);

}  // namespace tw
