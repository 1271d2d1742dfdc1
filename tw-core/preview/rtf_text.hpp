// The plain text of a Rich Text Format document, in one forward pass: paragraphs and cells
// become line feeds and tabs, Unicode escapes and code pages are resolved, and destinations
// that hold no body text (font tables, pictures, headers ...) are dropped.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Never fails: what the reader does not know it passes over.
[[nodiscard]] std::string rtf_to_text(std::string_view bytes);
// The characters of bytes 0x80 to 0xFF in Windows code page `number`, when the system converts it.
[[nodiscard]] std::optional<std::array<char32_t, 128>> rtf_code_page_table(long long number);
// The character of one byte 0x80..0xFF in the named code page; Windows-1252 (and Latin-1) when
// the system cannot convert it to one character.
[[nodiscard]] char32_t codepage_char(const std::string& name, unsigned char byte);
// What a control word stands for as a character ("par" a line feed, "emdash" ...), or none.
[[nodiscard]] std::optional<char32_t> rtf_symbol_char(std::string_view word);
// Whether the bytes, after leading white space, begin with "{\rtf".
[[nodiscard]] bool looks_like_rtf(std::string_view bytes);

}  // namespace tw
