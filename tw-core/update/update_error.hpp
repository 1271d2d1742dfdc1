// The one error type of the self-update: every failed check, download, installation and
// restart, and every refusal of an ordinary action while an update runs or waits for a restart.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/update/installation.hpp"

namespace tw {

struct HelperFailure;

struct UpdateError {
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
    TaskRunning,
    Cancelled,
    NotConfirmed,
    NotChecked,
    InstallUnavailable,
    InstallerTooLarge,
    ChecksumMismatch,
    MetadataMismatch,
    InstallFailed,
    InstallNotConfirmed,
    PackageToolFailed,
    PackageToolTimedOut,
    Refused,
    Io,
    UpdateRunning,
    RestartRequired,
    WorkInProgress,
    NoRestartPending,
    WritesRunning,
    WindowsBlocked,
    CloseRefused,
    QuitRefused,
  };

  Kind kind = Kind::InstallFailed;
  std::uint32_t http_status = 0;                          // CheckRefused, DownloadRefused
  Installation installation = Installation::Unpackaged;  // InstallUnavailable
  std::string details;                                    // InstallFailed
  std::string program;                                    // PackageToolFailed, PackageToolTimedOut
  std::int32_t exit_status = 0;                           // PackageToolFailed
  // PackageToolTimedOut; whole seconds, as the tools' limits are and the helper reports them.
  std::chrono::duration<std::uint64_t> limit{0};
  // Refused and Io: the refused folder with its reason, or the path with its system error.
  PrivateStorageError storage{PrivateStorageError::System{IoError{}, {}}};

  // A kind without fields.
  [[nodiscard]] static UpdateError of(Kind kind);
  [[nodiscard]] static UpdateError check_refused(std::uint32_t status);
  [[nodiscard]] static UpdateError download_refused(std::uint32_t status);
  [[nodiscard]] static UpdateError install_unavailable(Installation installation);
  [[nodiscard]] static UpdateError install_failed(std::string details);
  // `program` is one of the program's own fixed tool paths.
  [[nodiscard]] static UpdateError package_tool_failed(std::string_view program, std::int32_t status);
  [[nodiscard]] static UpdateError package_tool_timed_out(std::string_view program, std::chrono::duration<std::uint64_t> limit);
  // Refused or Io, by the storage error's own kind.
  [[nodiscard]] static UpdateError from_storage(PrivateStorageError error);
  [[nodiscard]] static UpdateError io(std::filesystem::path path, IoError error);
  // Io naming the program that could not be started, with the system's sentence for the error.
  [[nodiscard]] static UpdateError from_spawn_error(std::filesystem::path program, const GError* error);
  // What a failure the helper reported means here; a tool path other than the three known
  // ones becomes InstallFailed naming it.
  [[nodiscard]] static UpdateError from_helper_failure(HelperFailure failure);

  // The user sentence, translated, with its fields filled in.
  [[nodiscard]] std::string message() const;
  // The kind's name and, for kinds with fields, each field's name and value.
  [[nodiscard]] std::string debug_text() const;
};

[[nodiscard]] std::string_view update_error_kind_name(UpdateError::Kind kind);

}  // namespace tw
