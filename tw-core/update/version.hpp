// Release numbers as the self-update, the helper's reports and the running instances write
// them, and the steps an installation announces.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <format>
#include <string>
#include <string_view>
#include <variant>

#include "tw-core/update/update_error.hpp"

namespace tw {

// Compares by major, then minor, then patch; as text the three numbers joined by dots.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  [[nodiscard]] std::string text() const;
  friend auto operator<=>(const Version&, const Version&) = default;
};

// Exactly three dot-separated decimal numbers, without signs, blanks or leading zeros, each
// within 64 bits; anything else is UnsupportedVersion.
[[nodiscard]] std::expected<Version, UpdateError> parse_version(std::string_view text);

// This build's own version. Its text is fixed at build time and always reads.
[[nodiscard]] Version builtin_version();

struct InstallDownloading {
  Version version;
  friend bool operator==(const InstallDownloading&, const InstallDownloading&) = default;
};
struct InstallInstalling {
  friend bool operator==(const InstallInstalling&, const InstallInstalling&) = default;
};
struct InstallInstalled {
  friend bool operator==(const InstallInstalled&, const InstallInstalled&) = default;
};
// What an installation announces, in the order it happens.
using InstallProgress = std::variant<InstallDownloading, InstallInstalling, InstallInstalled>;

}  // namespace tw

template <>
struct std::formatter<tw::Version> : std::formatter<std::string_view> {
  auto format(const tw::Version& version, std::format_context& context) const {
    // Plain decimal whatever the surrounding format asks for: the text must equal the
    // release's and the package's own version text.
    return std::format_to(context.out(), "{}.{}.{}", version.major, version.minor, version.patch);
  }
};
