// Lines of clipboard text, ended by any of the line breaks that Unicode and the old control
// separators know, so that a list from any program splits the same way.
#pragma once

#include <string_view>
#include <vector>

namespace tw {

// Ends: LF, VT, FF, CR (CR LF as one), FS, GS, RS, NEL, LS and PS. A final line end leaves no
// empty last line; empty lines between two ends remain. The text must be valid UTF-8.
[[nodiscard]] std::vector<std::string_view> split_clipboard_lines(std::string_view text);

}  // namespace tw
