// The files the "New OpenDocument" commands write: the smallest packages an office suite opens
// as an empty text, spreadsheet or presentation. Four stored members, the media type first, so
// that the kind can be read at a fixed offset.
#pragma once

#include <cstdint>
#include <vector>

namespace tw {

enum class OpenDocumentKind : std::uint8_t { Text = 0, Spreadsheet = 1, Presentation = 2 };

// The same bytes for the same kind on every call.
[[nodiscard]] std::vector<std::uint8_t> opendocument_starter(OpenDocumentKind kind);

}  // namespace tw
