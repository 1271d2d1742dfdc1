// Browsing one folder of an archive and searching its member names, for every format: the
// members that are unsafe, ambiguous, special or bad links are left out (and counted), folders
// the archive does not record are made up from deeper paths, and at most 5,000 rows come back.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/opened_archive.hpp"

namespace tw {

// Members larger than this are never previewed or staged.
inline constexpr std::uint64_t kPreviewSizeLimit = 268'435'456;

// The notice a listing carries: members left out, and a cut at 5,000 rows; may be empty.
[[nodiscard]] std::string archive_listing_notice(const ArchiveFolderListing& listing);
// The failure as the folder listing reports it.
[[nodiscard]] ActionError archive_action_error(const ArchiveError& error);
// No password, the location readers, the user's previews folder.
[[nodiscard]] ArchiveAccess default_archive_access();

using ArchiveBrowseResult = std::expected<ArchiveFolderListing, ArchiveError>;

// `rest` is the member's path below `prefix`.
[[nodiscard]] ArchiveEntry make_archive_entry(std::string_view prefix, std::string_view rest,
                                              const ArchiveMember& member);
// Blocking: run off the main thread.
[[nodiscard]] ArchiveBrowseResult browse_archive_folder(const ArchiveAccess& access, std::string_view archive,
                                                        std::string_view folder, Ref<GCancellable> cancellable);
// Runs the browse as a GTask on GLib's worker pool; `done` runs on the calling thread's
// default main context.
void list_archive_async(ArchiveAccess access, std::string archive, std::string folder, Ref<GCancellable> cancellable,
                        std::move_only_function<void(ArchiveBrowseResult)> done);
// Blocking. `matcher` gets each member's base name in lower case.
[[nodiscard]] std::expected<std::vector<ArchiveEntry>, ArchiveError> search_archive_members(
    const ArchiveAccess& access, std::string_view archive, const std::function<bool(std::string_view)>& matcher,
    Ref<GCancellable> cancellable);

// Accepts a link target that stays inside the folder the member is extracted into.
[[nodiscard]] std::expected<void, ArchiveError> validate_link_target(std::string_view member_path,
                                                                     std::span<const std::string_view> segments,
                                                                     std::string_view target);

}  // namespace tw
