// The lines the privileged update helper writes on its standard output: progress and outcome
// reports as JSON, and anything else, which is kept as the helper's output.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tw-core/update/update_error.hpp"
#include "tw-core/update/version.hpp"

namespace tw {

struct HelperFailure {
  // The wire names in this order; a failure may also be sent as its position.
  enum class Kind : std::uint8_t {
    NoStableRelease,
    InvalidTag,
    UnsupportedVersion,
    InvalidAssetList,
    MissingInstaller,
    MissingDigest,
    InvalidInstallerSize,
    UntrustedLocation,
    ResponseTooLarge,
    InvalidResponse,
    CheckRefused,
    DownloadRefused,
    Unreachable,
    Cancelled,
    TaskRunning,
    NotChecked,
    NotInstalled,
    InstallerTooLarge,
    ChecksumMismatch,
    MetadataMismatch,
    InstallFailed,
    InstallNotConfirmed,
    PackageToolFailed,
    PackageToolTimedOut,
    Other,
  };
  Kind kind = Kind::Other;
  std::uint32_t http_status = 0;  // CheckRefused, DownloadRefused
  std::string details{};          // InstallFailed, Other
  std::string program{};          // PackageToolFailed, PackageToolTimedOut
  std::int32_t exit_status = 0;   // PackageToolFailed
  std::uint64_t seconds = 0;      // PackageToolTimedOut
  friend bool operator==(const HelperFailure&, const HelperFailure&) = default;
};

[[nodiscard]] std::string_view helper_failure_name(HelperFailure::Kind kind);

struct HelperDownloading {
  friend bool operator==(const HelperDownloading&, const HelperDownloading&) = default;
};
struct HelperInstalling {
  friend bool operator==(const HelperInstalling&, const HelperInstalling&) = default;
};
struct HelperInstalled {
  Version version;
  friend bool operator==(const HelperInstalled&, const HelperInstalled&) = default;
};
struct HelperFailed {
  HelperFailure failure;
  friend bool operator==(const HelperFailed&, const HelperFailed&) = default;
};
using HelperReport = std::variant<HelperDownloading, HelperInstalling, HelperInstalled, HelperFailed>;
// The latest Installed or Failed report of a run.
using HelperOutcome = std::variant<HelperInstalled, HelperFailed>;

// One line without its line feed; anything that is not a well-formed report gives nothing.
[[nodiscard]] std::optional<HelperReport> parse_helper_report(std::string_view line);

// A run's handling of each line as it arrives: Installing is announced, the last outcome wins.
void on_helper_line(std::string_view line, std::optional<HelperOutcome>& outcome,
                    const std::function<void(const InstallProgress&)>& progress);

// The helper's whole output without its report lines, joined with line feeds.
[[nodiscard]] std::string helper_output_text(std::string_view output);

// The helper's side: one report as its line (without the line feed).
[[nodiscard]] std::string helper_report_line(const HelperReport& report);
// What an error of the helper's own work is on the wire; kinds the wire has no name for go
// as Other with their message.
[[nodiscard]] HelperFailure helper_failure_of(const UpdateError& error);

}  // namespace tw
