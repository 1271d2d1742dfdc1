/*
 * Reads and writes three-part release numbers and supplies the build's own, which goes through the
 * same strict parser.
 */
#include "tw-core/update/version.hpp"

#include <charconv>

#include <glib.h>

#ifndef TW_VERSION
#define TW_VERSION "2.1.3"
#endif

namespace tw {

namespace {

bool read_part(std::string_view part, std::uint64_t& value) {
  if (part.empty()) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  // Refusing 01 but not 0 leaves one spelling per number, so text() gives back exactly what was
  // parsed.
  if (part.size() > 1 && part.front() == '0') return false;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  return error == std::errc{} && end == part.data() + part.size();
}

}  // namespace

std::string Version::text() const { return std::format("{}", *this); }

std::expected<Version, UpdateError> parse_version(std::string_view text) {
  const auto refused = std::unexpected(UpdateError::of(UpdateError::Kind::UnsupportedVersion));
  std::uint64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((dot == std::string_view::npos) != (i == 2)) return refused;
    if (!read_part(text.substr(0, dot), parts[i])) return refused;
    text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

Version builtin_version() {
  // Parsed once, at the first call; a build text that does not parse ends the process.
  static const Version version = [] {
    auto parsed = parse_version(TW_VERSION);
    if (!parsed) g_error("the workspace version is MAJOR.MINOR.PATCH");
    return *parsed;
  }();
  return version;
}

}  // namespace tw
