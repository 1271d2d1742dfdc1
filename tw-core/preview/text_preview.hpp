// The text the details pane previews: UTF-8 or UTF-16 with a byte-order mark, RTF as its plain
// text, refused when it is not text (a NUL, more than one invalid byte or control character in
// fifty), and shaped for a wrapping view: no line over 4,096 characters, at most 20,000 lines.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Blocking: run off the main thread. `rich_text` lets an RTF file be read as its text.
[[nodiscard]] std::optional<std::string> read_text_preview(const std::string& path, bool rich_text,
                                                           GCancellable* cancellable);
[[nodiscard]] std::optional<std::string> decode_preview_text(std::string_view bytes, bool truncated);
[[nodiscard]] std::string shape_preview_text(std::string text);

}  // namespace tw
