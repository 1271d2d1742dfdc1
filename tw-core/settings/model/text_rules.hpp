#pragma once
// Character-level checks shared by the settings readers and the patch rules.

#include <cstddef>
#include <string>
#include <string_view>

namespace tw::settings_text {

// U+0000..U+001F and U+007F..U+009F, on UTF-8 text.
bool has_control_character(std::string_view text);
// Only characters below U+0020 and U+007F (the C1 range is allowed).
bool has_c0_or_delete(std::string_view text);
// Number of Unicode scalar values of valid UTF-8 text.
std::size_t char_count(std::string_view text);
// The first `n` characters of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n);
// Removes the settings white space (ASCII and Unicode spaces) at both ends.
std::string_view trim(std::string_view text);
bool is_ascii_alnum(std::string_view text);
// Text with invalid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace tw::settings_text
