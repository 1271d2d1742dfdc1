// Changing a local ZIP or TAR archive in place: the new archive is written whole under a private
// name beside the old one and exchanged with it atomically, after checking that the old one is
// still the file that was read. A failed edit leaves the archive as it was.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/left_out.hpp"

namespace tw {

enum class EditKind : std::uint8_t { Remove, Rename, NewFolder, Add };

struct ArchiveEdit {
  EditKind kind = EditKind::Remove;
  // Remove: the members (a folder with all it holds); Rename: the one member; NewFolder and
  // Add: the folder that takes the new items ("" for the top). Paths without a trailing "/".
  std::vector<std::string> paths;
  std::string new_name;  // Rename and NewFolder
  std::vector<std::string> sources;  // Add: local paths, each added under its own name
};

struct ArchiveEditOutcome {
  std::vector<std::string> changed_paths;  // the new or renamed paths
  std::optional<std::string> previous_copy;  // the old archive, when it could not be removed
  std::vector<LeftOutItem> left_out;  // Add: what was not added, and why
};

// What an edit records of the archive before it reads it.
struct ArchiveIdentity {
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  friend bool operator==(const ArchiveIdentity&, const ArchiveIdentity&) = default;
};

// Told each member's new path as it is written.
using EditHook = std::function<void(const std::string& path)>;

// The name ends in an ending of an archive that can be changed here, after at least one
// character.
[[nodiscard]] bool has_editable_archive_suffix(std::string_view path);
// Both the file and its folder may be written.
[[nodiscard]] bool archive_and_folder_writable(const std::string& path);
// Whether the commands that change an archive are offered: a local file of an editable kind
// that may be written. The archive is not opened.
[[nodiscard]] bool archive_accepts_changes(std::string_view archive_uri);

// Blocking, on a worker; `path` is the archive's local path.
[[nodiscard]] std::expected<ArchiveEditOutcome, ArchiveError> edit_local_archive(const std::string& path,
                                                                                 const ArchiveEdit& edit,
                                                                                 GCancellable* cancellable,
                                                                                 const EditHook& hook = {});

}  // namespace tw
