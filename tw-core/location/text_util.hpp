// Small byte-level helpers shared by the location files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::location_detail {

constexpr bool is_ascii_alpha(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
constexpr bool is_hex_digit(char c) noexcept {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}
inline bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}
inline bool starts_with_ci(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}
// Lower-case with full Unicode rules (the text must be UTF-8).
std::string unicode_lower(std::string_view text);
// The same with the language-independent rules only: the user's locale never changes the
// result (a Turkish "I" still lowers to "i"). Names compared this way match in every locale.
std::string default_lower_case(std::string_view text);
bool is_valid_utf8(std::string_view text) noexcept;
// Invalid sequences replaced by U+FFFD.
std::string make_valid_utf8(std::string_view text);
// Unicode case folding for comparisons (invalid sequences replaced first).
std::string casefold(std::string_view text);
// The non-empty pieces between slashes.
std::vector<std::string_view> non_empty_pieces(std::string_view text);
// Percent escapes decoded to raw bytes; malformed escapes kept. Sets malformed when any was.
std::string percent_decode_bytes(std::string_view text, bool* malformed = nullptr);

}  // namespace tw::location_detail
