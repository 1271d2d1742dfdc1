// The diagnosis report (which build runs the command and which the running instance, and how
// the program stands with the desktop) and the checks of the small files whose whole content
// the program owns, for its "Show in folder" facts: nothing is changed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "tw-core/system_error/io_error.hpp"
#include "tw-core/update/identity.hpp"

namespace tw {

struct ManagedFile {
  std::filesystem::path path;
  std::string content;  // exactly what the program writes there
};

enum class ManagedFileState : std::uint8_t { Missing, Current, Different, Link };

struct ManagedFileFailure {
  std::filesystem::path path;
  IoError error;
};

struct ManagedFolders {
  std::string app_config;
  std::string user_config;
  std::string user_data;
};

[[nodiscard]] ManagedFolders managed_folders(std::string app_config);

// A link is never followed; anything but a regular file of at most 64 KiB is Different
// without being read, so a FIFO in its place cannot hang the check.
[[nodiscard]] std::expected<ManagedFileState, ManagedFileFailure> check_managed_file(const ManagedFile& file);
// Stops at the first file that is not current or cannot be checked; an empty list is current.
[[nodiscard]] bool all_managed_files_current(std::span<const ManagedFile> files);

struct ShowInFolderReport {
  std::optional<std::string> owner;  // of org.freedesktop.FileManager1
  std::string owner_label;
  bool owned_by_tidewell = false;
  bool enabled = false;
};

struct IntegrationReport {
  RuntimeIdentity installed;
  std::optional<std::string> owner;  // of the application id on the session bus
  std::optional<RuntimeIdentity> running;
  std::optional<bool> matches;
  bool legacy_process = false;
  std::string associations_json = "{}";  // the default-application facts, already as JSON
  ShowInFolderReport show_in_folder;
};

// Fills in "matches" (none without an owner; same version, build and protocol) and
// "legacyProcess" (an owner that publishes no identity).
[[nodiscard]] IntegrationReport build_integration_report(RuntimeIdentity installed, std::optional<std::string> owner,
                                                         std::optional<RuntimeIdentity> running,
                                                         std::string associations_json, ShowInFolderReport show);
// Pretty-printed with two spaces, members in their fixed order.
[[nodiscard]] std::string write_integration_report(const IntegrationReport& report);

}  // namespace tw
