/*
 * Two separate checks of a typed name: validate_file_name returns the name unchanged or a
 * translated message, while clean_typed_name trims the end and gives no reason when it refuses.
 */
#include "tw-core/location/file_name.hpp"

#include <cstddef>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Counted in bytes, so a name of 128 two-byte letters is 256 bytes and too long.
constexpr std::size_t kMaxNameBytes = 255;

}  // namespace

std::expected<std::string, std::string> validate_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(translate("Enter a non-empty file name, not “.” or “..”."));
  // Control characters are single bytes in UTF-8, so the byte test is the code point test;
  // 128 to 159 are two-byte sequences and pass.
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '/' || byte == '\\' || byte < 32 || byte == 127)
      return std::unexpected(translate("A name cannot contain slashes or control characters."));
  }
  if (name.size() > kMaxNameBytes)
    return std::unexpected(translate("This name is longer than 255 bytes."));
  return std::string(name);
}

// The result is a view into text, so it must not outlive it. "notes. ." becomes "notes".
std::optional<std::string_view> clean_typed_name(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\') return std::nullopt;
  if (text.empty() || text == "." || text == "..") return std::nullopt;
  std::string_view cleaned = text;
  while (!cleaned.empty() && (cleaned.back() == '.' || cleaned.back() == ' ')) cleaned.remove_suffix(1);
  // Reached by names made only of dots and spaces, such as "...", which are returned whole.
  if (cleaned.empty()) return text;
  return cleaned;
}

}  // namespace tw
