// Names of drives and devices as the window shows them: a name comes from the device itself (a
// label anyone can write), so nothing in it may break a line or turn the text around.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// Every control character (below U+0020 and U+007F to U+009F), the line and paragraph
// separators, the bidirectional marks, embeddings, overrides and isolates, and every invalid
// UTF-8 sequence become U+FFFD.
[[nodiscard]] std::string display_safe_name(std::string_view name);

}  // namespace tw
