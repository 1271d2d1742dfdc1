// The registration that lets the desktop start the program for Show in folder requests: a
// D-Bus service file and an autostart entry on the host, a note in the settings folder inside
// a Flatpak. Only files whose bytes are exactly the program's own are ever replaced or removed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/system_error/io_error.hpp"

namespace tw {

struct ManagedFile {
  std::filesystem::path path;
  std::string contents;
  bool operator==(const ManagedFile&) const = default;
};

enum class ManagedFileState : std::uint8_t { Missing, Current, Different, Link };

struct RevealError {
  // Service: the files are in place but the FileManager1 service could not start.
  enum class Kind : std::uint8_t { Symlink, Foreign, Io, Service };
  Kind kind = Kind::Io;
  std::filesystem::path path;
  IoError io;          // Io
  std::string detail;  // Service
};

template <typename T>
using RevealResult = std::expected<T, RevealError>;

struct RevealRegistration {
  std::filesystem::path record;  // reveal-integration.json
  std::vector<ManagedFile> files;

  // The files for the host (the user's data and configuration folders) or for a sandbox.
  [[nodiscard]] static RevealRegistration for_host(const std::filesystem::path& settings_folder,
                                                   const std::filesystem::path& data_folder,
                                                   const std::filesystem::path& config_folder);
  [[nodiscard]] static RevealRegistration for_flatpak(const std::filesystem::path& settings_folder);
  // The one of the two that this session uses.
  [[nodiscard]] static RevealRegistration for_session(const std::filesystem::path& settings_folder, bool in_flatpak);
};

// A link is never followed, and anything but a regular file of at most 64 KiB is Different
// without being read, so a FIFO in its place cannot hang the check. Content that is not UTF-8
// fails as unreadable. Blocking, like everything below: run it on a worker.
[[nodiscard]] RevealResult<ManagedFileState> check_managed_file(const ManagedFile& file);
// Stops at the first file that is not current or cannot be checked; an empty list is current.
[[nodiscard]] bool all_managed_files_current(std::span<const ManagedFile> files);
// The same check for a writer that may replace only its own file: the content to put back if
// the write must be undone (none: the file was missing), or why the file is not the program's.
[[nodiscard]] RevealResult<std::optional<std::string>> managed_file_change(const ManagedFile& file);
[[nodiscard]] bool reveal_is_installed(const RevealRegistration& registration);
// Refuses before any write when a file is someone else's; undoes its own writes when one fails.
[[nodiscard]] RevealResult<void> install_reveal(const RevealRegistration& registration);
// The paths left in place because they are no longer the program's own.
[[nodiscard]] RevealResult<std::vector<std::filesystem::path>> remove_reveal(const RevealRegistration& registration);

}  // namespace tw
