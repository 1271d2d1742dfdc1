// The package tools an installation runs (by absolute path, never searched), how they are
// watched, and how their results are judged; and the two installation routes built on them.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/update/helper_report.hpp"
#include "tw-core/update/update_error.hpp"
#include "tw-core/update/version.hpp"

namespace tw {

inline constexpr const char* kPkexec = "/usr/bin/pkexec";
inline constexpr const char* kAptGet = "/usr/bin/apt-get";
inline constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";
inline constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";
// How long dpkg-deb and dpkg-query may take.
inline constexpr std::chrono::seconds kPackageToolLimit{30};
// How long the helper's administrator prompt may wait for an answer before pkexec is ended: an
// agent that never shows its prompt must not keep every window insensitive.
inline constexpr std::chrono::minutes kHelperPromptLimit{10};

struct PackageInspect {
  std::filesystem::path file;
};
struct PackageApproveInstall {
  std::filesystem::path file;
};
// An installer the program downloaded and checked, for the helper to copy where the session
// cannot change it and check again there before apt-get reads it.
struct HelperFile {
  std::filesystem::path file;
  std::uint64_t size = 0;
  std::string digest;
  friend bool operator==(const HelperFile&, const HelperFile&) = default;
};
struct PackageHelper {
  std::filesystem::path helper;
  Version version;
  std::optional<HelperFile> file{};
};
struct PackageQuery {};
// apt-get itself, for the helper that already runs as the administrator; no time limit.
struct PackageInstall {
  std::filesystem::path file;
};
using PackageCommand = std::variant<PackageInspect, PackageApproveInstall, PackageHelper, PackageQuery, PackageInstall>;

[[nodiscard]] std::string package_command_program(const PackageCommand& command);
// The arguments after the program.
[[nodiscard]] std::vector<std::string> package_command_arguments(const PackageCommand& command);

struct PackageOutput {
  std::string out;  // UTF-8, invalid bytes replaced
  std::string err;
  std::int32_t status = 0;  // the exit code, or minus the signal that ended the program
};

class PackageRunner {
 public:
  virtual ~PackageRunner() = default;
  // Blocks until the program has ended; Inspect and Query are killed after the tool limit.
  [[nodiscard]] virtual std::expected<PackageOutput, UpdateError> run(const PackageCommand& command) = 0;
  // The helper, each output line handed over as soon as it is read; a cancel sends it
  // "cancel" on its input, and ends pkexec while its prompt still waits.
  [[nodiscard]] virtual std::expected<PackageOutput, UpdateError> run_with_lines(
      const PackageHelper& command, GCancellable* cancellable, const std::function<void(std::string_view)>& line) = 0;
};

// Starts the real programs.
class SystemPackageRunner final : public PackageRunner {
 public:
  // `limit` is the tools' time limit; the programs are taken from under `tools_root` (tests
  // put stand-ins there), while errors name their fixed paths.
  explicit SystemPackageRunner(std::chrono::milliseconds limit = kPackageToolLimit,
                               std::filesystem::path tools_root = "/",
                               std::chrono::milliseconds prompt_limit = kHelperPromptLimit)
      : limit_(limit), tools_root_(std::move(tools_root)), prompt_limit_(prompt_limit) {}
  [[nodiscard]] std::expected<PackageOutput, UpdateError> run(const PackageCommand& command) override;
  [[nodiscard]] std::expected<PackageOutput, UpdateError> run_with_lines(
      const PackageHelper& command, GCancellable* cancellable,
      const std::function<void(std::string_view)>& line) override;

 private:
  [[nodiscard]] std::string located(std::string_view program) const;

  std::chrono::milliseconds limit_;
  std::filesystem::path tools_root_;
  std::chrono::milliseconds prompt_limit_;
};

// Status 0, else InstallFailed with the last 2,000 characters of the trimmed error output (or
// of the other output when there is none).
[[nodiscard]] std::expected<void, UpdateError> install_output_result(const PackageOutput& output);
// dpkg-query must show "install ok installed" and the wanted version.
[[nodiscard]] std::expected<void, UpdateError> confirm_installed_version(const PackageOutput& output,
                                                                         const Version& wanted);

using ProgressSink = std::function<void(const InstallProgress&)>;

// The privileged helper downloads, checks and installs the release itself. Unreachable (the
// helper could not reach the release) tells the caller to download it itself.
[[nodiscard]] std::expected<void, UpdateError> install_through_helper(PackageRunner& runner,
                                                                      const std::filesystem::path& helper,
                                                                      const Version& wanted,
                                                                      const ProgressSink& progress,
                                                                      GCancellable* cancellable);
// The same for an installer the program downloaded and checked itself: the helper copies it
// into its own folder and checks it again before installing.
[[nodiscard]] std::expected<void, UpdateError> install_file_through_helper(PackageRunner& runner,
                                                                           const std::filesystem::path& helper,
                                                                           const Version& wanted, HelperFile file,
                                                                           const ProgressSink& progress,
                                                                           GCancellable* cancellable);
// apt-get installs a downloaded and checked installer file (the helper's own copy, with
// PackageInstall as the administrator, or through pkexec with PackageApproveInstall);
// dpkg-query confirms.
[[nodiscard]] std::expected<void, UpdateError> install_checked_file(PackageRunner& runner,
                                                                    const PackageCommand& install,
                                                                    const Version& wanted,
                                                                    const ProgressSink& progress,
                                                                    GCancellable* cancellable);

}  // namespace tw
