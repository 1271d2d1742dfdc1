// Checks of the small files whose whole content the program owns (the desktop registration
// writes them), for the diagnosis report: nothing is changed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "tw-core/system_error/io_error.hpp"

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

}  // namespace tw
