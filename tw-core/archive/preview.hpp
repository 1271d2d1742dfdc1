// One archive member copied out as a private, read-only file, so that it can be opened like
// any other: only small, plainly stored regular files with a previewable extension, never more
// bytes than the member declares. Also the previews folder and the clean-up of old copies.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "tw-core/archive/opened_archive.hpp"

namespace tw {

inline constexpr std::uint64_t kStagedMemberLimit = 268'435'456;
inline constexpr std::uint64_t kStagedRatioLimit = 1000;
inline constexpr std::int64_t kStagedPreviewAge = 600;

struct StagedMember {
  std::string file;    // the read-only copy, alone in a private folder
  std::string member;  // as asked for
};

using StageResult = std::expected<StagedMember, ArchiveError>;

// The runtime folder's "orvalend-archive-previews".
[[nodiscard]] std::string archive_previews_dir();

[[nodiscard]] bool has_consistent_path(const ArchiveMember& member);
[[nodiscard]] std::expected<void, ArchiveError> check_member_readable(const ArchiveMember& member);
// A new "orvalend-zip-<32 hex>" folder of mode 0700 inside the private previews folder.
[[nodiscard]] std::expected<std::string, ArchiveError> create_preview_folder(const std::string& previews_dir);
// Copies the member into a new 0600 file that becomes 0400 once exactly `expected_size` bytes
// are in; the file is closed in every case, and removing it on failure is the caller's.
[[nodiscard]] std::expected<void, ArchiveError> write_member_file(ArchiveMemberReader& reader, const std::string& file,
                                                                  std::uint64_t expected_size,
                                                                  GCancellable* cancellable);
void remove_staged_member(const std::string& folder, const std::string& file);
// Removes the preview folders (never links) whose time is more than `age` seconds past.
void remove_stale_preview_folders(const std::string& folder, std::int64_t age_seconds, std::int64_t age_nanoseconds = 0);
// The same for the folders of copies taken out of archives ("copy-..."), and for those an
// unfinished extraction left (".tidewell-extract-<32 hex>.part").
void remove_stale_copy_folders(const std::string& folder, std::int64_t age_seconds, std::int64_t age_nanoseconds = 0);
// "copy-" and 32 lowercase hexadecimal digits from /dev/urandom.
[[nodiscard]] std::expected<std::string, ArchiveError> new_copy_folder_name();

// Blocking: run off the main thread.
[[nodiscard]] StageResult stage_member_preview(const ArchiveAccess& access, std::string_view archive,
                                               std::string_view member, Ref<GCancellable> cancellable);
// Stages on GLib's worker pool; `done` runs on the calling thread's default main context.
void prepare_member_preview_async(ArchiveAccess access, std::string archive, std::string member,
                                  Ref<GCancellable> cancellable, std::move_only_function<void(StageResult)> done);

// `base` with each segment of the member path as one more component; checks nothing.
[[nodiscard]] std::string member_path_under(std::string_view base, std::string_view member);

}  // namespace tw
