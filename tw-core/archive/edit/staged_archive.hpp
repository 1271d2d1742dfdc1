// The new copy of an edited archive, written under a private name in the archive's own folder
// and exchanged with the archive only when both files are still the ones the edit knows. The
// archive is always the old one or the complete new one, and a file that is not the edit's own
// is never removed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

// What an edit records of the archive, not following links, before it reads it.
struct ArchiveIdentity {
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  friend bool operator==(const ArchiveIdentity&, const ArchiveIdentity&) = default;
};

struct StagedArchive {
  std::string path;  // the folder, ".tidewell-edit-", the token, ".part"
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  UniqueFd stream;  // where the rewrite writes; closed before the mode is applied
};

// Creates the private file (mode 0600, never an existing name) in the archive's folder.
[[nodiscard]] std::expected<StagedArchive, ArchiveError> reserve_staging_name(const std::string& folder,
                                                                             GCancellable* cancellable);
// Gives the written file the archive's permission bits (set-id and sticky included) and syncs it,
// once it is checked to be still the file that was made.
[[nodiscard]] std::expected<void, ArchiveError> apply_archive_mode(const StagedArchive& staged, std::uint32_t mode);
// Puts the staging file in place of the archive; gives the address of the old archive when it
// stays behind under the staging name.
[[nodiscard]] std::expected<std::optional<std::string>, ArchiveError> swap_in_rewritten_archive(
    const StagedArchive& staged, const std::string& archive_path, const ArchiveIdentity& identity);
// Removes the staging file unless its name now holds something else; gives `cause`, or the
// leftover report naming the file when it cannot go.
[[nodiscard]] ArchiveError discard_staged_archive(const StagedArchive& staged, ArchiveError cause);
// Flushes the folder's entries to disk; failures are ignored.
void sync_folder(const std::string& folder);

}  // namespace tw
