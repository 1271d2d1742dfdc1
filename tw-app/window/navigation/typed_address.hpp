// Text typed into the address bar (or pasted, or chosen in the palette): a web address goes to
// the browser, a place or known folder is shown, anything else is resolved against the active
// folder and checked before the window acts on what it found.
#pragma once

#include <string>
#include <string_view>

namespace tw {

class BrowserWindow;

// `from_elsewhere`: pasted or chosen rather than typed; such text is not remembered, and a
// file it names is shown selected in its folder instead of opened.
void open_typed_address(BrowserWindow& window, std::string_view text, bool from_elsewhere);
[[nodiscard]] std::string cannot_find_address_text(std::string_view typed);

}  // namespace tw
