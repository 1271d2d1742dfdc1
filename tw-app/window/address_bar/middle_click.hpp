// A middle click on the address bar's breadcrumbs goes to the primary selection, opened as a
// pasted address. Any program may own the selection: text with control characters or a line
// break inside is refused, so that it never becomes several addresses.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

G_BEGIN_DECLS
typedef struct _TwAddressBar TwAddressBar;
G_END_DECLS

namespace tw {

// The selected text without its surrounding white space; none when it is empty or holds a
// control character (a line break among them).
std::optional<std::string> primary_selection_address(std::string_view text);

// The middle-button gesture of the bar (pressed arms, stopped and cancel disarm, released acts).
void install_address_bar_middle_click(TwAddressBar* bar);
// Reads the display's primary selection and opens it in the bar's window as a pasted address.
void go_to_primary_selection(TwAddressBar* bar);

}  // namespace tw
