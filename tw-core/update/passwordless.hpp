// Installing updates without a password: whether the administrators turned it on (read from
// the system each time, never stored by the program) and the helper command that turns it on
// or off.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/update/installation.hpp"

namespace tw {

// The system files of the setting; the helper writes the rule and the marker, the program
// only reads them.
inline constexpr const char* kRuleTemplatePath = "/usr/share/tidewell/install-update.rules";
inline constexpr const char* kInstalledRulePath = "/etc/polkit-1/rules.d/60-io.orvalend.Development.install-update.rules";
inline constexpr const char* kPasswordlessMarkerPath = "/var/lib/tidewell/install-updates-without-password";
inline constexpr const char* kHelperCachePath = "/var/cache/tidewell-update";

struct PasswordlessSupport {
  std::filesystem::path pkexec = "/usr/bin/pkexec";
  std::filesystem::path helper;
  std::filesystem::path rule_template = kRuleTemplatePath;
  std::filesystem::path rule = kInstalledRulePath;
  std::filesystem::path marker = kPasswordlessMarkerPath;
  std::filesystem::path helper_cache = kHelperCachePath;
};

// Present only for the Debian package with its helper and a rule template that is a regular
// file (not a link).
[[nodiscard]] std::optional<PasswordlessSupport> passwordless_support(Installation installation,
                                                                      const std::optional<std::filesystem::path>& helper,
                                                                      PasswordlessSupport places = {});

// pkexec, the helper, and --enable-passwordless or --disable-passwordless.
[[nodiscard]] std::vector<std::string> passwordless_command(const PasswordlessSupport& support, bool enable);

// On exactly when the installed rule is a regular file; when its folder may not be read, when
// the marker is a regular file holding exactly "on" and a line feed.
[[nodiscard]] bool passwordless_enabled(const PasswordlessSupport& support);

}  // namespace tw
