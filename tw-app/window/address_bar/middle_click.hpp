// A middle click on the address bar's breadcrumbs takes the primary selection as an address:
// it is put into the entry for the user to confirm with Enter, never opened or mounted by
// itself (any program may own the selection). Text with control characters is refused and
// nothing is expanded ($VAR, ~) until Enter.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

G_BEGIN_DECLS
typedef struct _TwAddressBar TwAddressBar;
G_END_DECLS

namespace tw {

// The selected text as it goes into the entry; none when there is nothing usable.
std::optional<std::string> primary_selection_address(std::string_view text);

// The middle-button gesture of the bar (pressed arms, stopped and cancel disarm, released acts).
void install_address_bar_middle_click(TwAddressBar* bar);
// Reads the display's primary selection and leaves it in the bar's entry, waiting for Enter.
void go_to_primary_selection(TwAddressBar* bar);

}  // namespace tw
