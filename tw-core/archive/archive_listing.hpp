// The members of one folder inside a ZIP or plain TAR archive, read off the main thread.
// Hook: the archive formats will own the readers (compressed TAR, 7z, RAR, encryption, ZIP64)
// and the listing's filtering and notices; this is the least form the folder listing needs.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/item_facts.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct ArchiveListRequest {
  std::string archive;  // the archive file's own address
  std::string folder;   // member folder, "" for the root, else ending in "/"
  Ref<GCancellable> cancellable;
};

struct ArchiveListing {
  std::vector<ArchiveMember> members;  // direct children of the folder, in archive order
  std::string notice;                  // shown once the listing is applied, may be empty
};

// Members beyond this many in one folder are left out, with a notice.
inline constexpr std::size_t kArchiveFolderLimit = 5000;
// Headers read at most from one archive, so a hostile archive cannot exhaust memory.
inline constexpr std::size_t kArchiveMemberCap = 1'000'000;

using ArchiveListingResult = std::expected<ArchiveListing, ActionError>;

// Reads on a thread of its own; `done` runs on the calling thread's default main context.
void list_archive_async(ArchiveListRequest request, std::move_only_function<void(ArchiveListingResult)> done);
// The same read, for callers already off the main thread.
[[nodiscard]] ArchiveListingResult list_archive(const ArchiveListRequest& request);

}  // namespace tw
