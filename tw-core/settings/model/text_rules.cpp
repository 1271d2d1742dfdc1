/*
 * Implements the character rules for settings text. Checks that depend on whole characters step
 * through the text with one shared UTF-8 decoder, while those that can be settled byte by byte
 * skip decoding.
 */
#include "tw-core/settings/model/text_rules.hpp"

#include <glib.h>

namespace tw::settings_text {

namespace {

// Decodes one scalar value of UTF-8 starting at i; advances i, never past the end. A sequence
// cut off by the end (a name cut at a byte limit) reads as U+FFFD.
char32_t next_char(std::string_view s, std::size_t& i) {
    // The caller must ensure that i is below the size.
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (len > s.size() - i) {
        i = s.size();
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: for C3 A9, C3 & 1F is 3, and adding the
    // six bits 29 gives U+00E9.
    char32_t value = c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) value = (value << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return value;
}

bool is_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

// Decoding is needed because bytes 80 to 9F also occur inside ordinary characters, such as C3 89.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = next_char(text, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

bool has_c0_or_delete(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Counts the bytes that are not UTF-8 continuation bytes.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) next_char(text, i);
    return std::string(text.substr(0, std::min(i, text.size())));
}

std::string_view trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t i = start;
        if (!is_space(next_char(text, i))) break;
        start = i;
    }
    std::size_t end = start;
    // Scans forward, moving end past each non-space, so inner spaces survive: " a b " gives start
    // 1, end 4. Text of spaces only gives an empty view. The result points into the caller's text.
    for (std::size_t i = start; i < text.size();) {
        bool space = is_space(next_char(text, i));
        if (!space) end = i;
    }
    return text.substr(start, end - start);
}

// Empty text passes.
bool is_ascii_alnum(std::string_view text) {
    for (unsigned char c : text)
        if (!g_ascii_isalnum(c)) return false;
    return true;
}

std::string valid_utf8(std::string_view bytes) {
    // GLib returns a newly allocated string, which is copied and then freed.
    gchar* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

}  // namespace tw::settings_text
