// The work of the privileged update helper, which runs as the administrator: installing the
// newest release from the trusted feed, installing an installer the program downloaded (copied
// first into the helper's own folder and checked there), and turning passwordless installation
// on or off.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "tw-core/update/helper_report.hpp"
#include "tw-core/update/package_run.hpp"
#include "tw-core/update/passwordless.hpp"
#include "tw-core/update/release.hpp"

namespace tw {

// The user the helper runs for (pkexec names them) and that user's home from the user database:
// a handed-over installer is taken only from that user's cache folder in it.
struct HelperCaller {
  uid_t uid = 0;
  std::filesystem::path home;
};

// The user pkexec started the helper for, or the real user without pkexec; nothing when the
// user database does not know them.
[[nodiscard]] std::optional<HelperCaller> helper_caller();

// The system files the helper works on; the program's are fixed, tests give their own.
struct HelperPlaces {
  std::filesystem::path staging = kHelperCachePath;
  std::filesystem::path rule_template = kRuleTemplatePath;
  std::filesystem::path rule = kInstalledRulePath;
  std::filesystem::path marker = kPasswordlessMarkerPath;
  UpdateSources sources = UpdateSources::built_in();
  std::optional<HelperCaller> caller{};
};

struct HelperInstallRelease {
  Version version;
};
struct HelperInstallFile {
  Version version;
  HelperFile file;
};
struct HelperPasswordless {
  bool enable = false;
};
using InstallHelperRequest = std::variant<HelperInstallRelease, HelperInstallFile, HelperPasswordless>;

// The command lines of the helper (without the program itself); anything else gives nothing.
[[nodiscard]] std::optional<InstallHelperRequest> parse_install_helper_arguments(
    std::span<const std::string> arguments);

// Runs one request, each report handed over as it happens; gives the helper's exit status.
[[nodiscard]] int run_install_helper(const InstallHelperRequest& request, const HelperPlaces& places,
                                     PackageRunner& runner, GCancellable* cancellable,
                                     const std::function<void(const HelperReport&)>& report);

}  // namespace tw
