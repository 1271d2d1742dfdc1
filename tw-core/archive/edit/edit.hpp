// Changing a local ZIP, TAR or 7z archive in place: the new archive is written whole under a
// private name beside the old one and exchanged with it atomically, after checking that the old
// one is still the file that was read. A failed edit leaves the archive as it was.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/edit/staged_archive.hpp"
#include "tw-core/archive/left_out.hpp"
#include "tw-core/archive/progress.hpp"
#include "tw-core/archive/source_io.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

// The kind of archive an edit writes again, told from its contents.
enum class EditKind : std::uint8_t { Zip, Tar, TarGzip, TarBzip2, TarXz, SevenZip };

// The four changes. Member paths use "/" between segments, a folder's ending in "/"; a member
// folder of "" is the archive's root.
namespace archive_edit {
struct Add {
  std::vector<std::string> sources;  // local paths or locations, each added under its own name
  std::string folder;
};
struct Remove {
  std::vector<std::string> paths;  // a folder with everything under it
};
struct Rename {
  std::string path;
  std::string new_name;  // the last name only
};
struct NewFolder {
  std::string folder;
  std::string name;
};
}  // namespace archive_edit
using ArchiveEdit = std::variant<archive_edit::Add, archive_edit::Remove, archive_edit::Rename, archive_edit::NewFolder>;

struct ArchiveEditOutcome {
  std::string archive_uri;  // normalised
  std::vector<std::string> changed_paths;  // what to select after the archive is listed again
  std::vector<LeftOutItem> left_out;  // Add: what was not added, and why
  std::vector<FollowedLink> followed_outside;  // Add: links stored as what they lead to, from outside
  std::optional<std::string> previous_copy;  // the old archive, when it could not be removed
};
using ArchiveEditResult = std::expected<ArchiveEditOutcome, ArchiveError>;

// Moved into the edit's task, which owns it.
struct ArchiveEditRequest {
  ArchiveEdit operation;
  std::string archive_uri;
  ArchiveJobHooks hooks;
  Ref<GCancellable> cancellable;
};

// The real-time clock in whole seconds since 1970; 0 before 1970.
[[nodiscard]] std::uint64_t now_unix_seconds();

// The name ends in an ending of an archive that can be changed here, after at least one
// character.
[[nodiscard]] bool has_editable_archive_suffix(std::string_view path);
// Both the file and its folder may be written.
[[nodiscard]] bool archive_and_folder_writable(const std::string& path);
// Whether the commands that change an archive are offered: a local file of an editable kind
// that may be written. The archive is not opened.
[[nodiscard]] bool archive_accepts_changes(std::string_view archive_uri);

// How every reader of one edit opens the archive: refused once the edit is cancelled, never
// through a link, and only while the file is still the one recorded.
[[nodiscard]] ArchiveSource open_archive_source(std::string path, ArchiveIdentity identity);

// Blocking, on a worker.
[[nodiscard]] ArchiveEditResult edit_archive(const ArchiveJobHooks& hooks, std::string_view archive_uri,
                                             const ArchiveEdit& operation, GCancellable* cancellable);
// The body of an edit's task: its data is the ArchiveEditRequest; it returns an
// ArchiveEditResult as the task's pointer.
void run_archive_edit_task(GTask* task, gpointer source, gpointer task_data, GCancellable* cancellable);
// Runs the edit in GLib's worker pool; `done` runs on the caller's main context. A task that
// ends without a result gives TarDamaged.
void edit_archive_async(ArchiveEditRequest request, std::move_only_function<void(ArchiveEditResult)> done);

}  // namespace tw
