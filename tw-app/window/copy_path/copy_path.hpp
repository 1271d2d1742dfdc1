// "Copy as path": the paths of the selection, or of the folder shown, one per line, as text for
// the clipboard. A path is written in double quotes; one that a shell would read specially
// inside double quotes ($, `, \, ", !) is single-quoted instead, and control characters are
// written as $'\xHH' pieces, so a pasted line never runs anything.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/location/titles.hpp"

namespace tw {

class BrowserWindow;

// One line: the shown path quoted as above.
std::string quoted_path_line(std::string_view shown);
// The lines for the addresses, or for the fallback when there are none; the Home, This PC,
// Network and Settings pages give no line. None when no line results.
std::optional<std::string> paths_as_text(std::span<const std::string> addresses,
                                         std::optional<std::string> fallback,
                                         const Environment& env);
// Puts the text on the window's clipboard, or says "Open a folder first." in its toast.
void copy_paths(BrowserWindow& window, std::span<const std::string> selected_addresses);

}  // namespace tw
