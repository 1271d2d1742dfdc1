// Opening 7z archives for browsing: the signature header and the header are read and parsed
// once, kept in a small cache shared by the process, and turned into member records.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/seven_zip/header.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/item_facts.hpp"

namespace tw::seven_zip {

// Parsed headers kept at most.
inline constexpr std::size_t kHeaderCacheSize = 4;

struct MemberList {
  std::vector<ArchiveMember> members;       // header order, anti items left out
  std::vector<std::uint64_t> member_files;  // per member, its index in the header's files
};

// An open 7z archive.
struct Archive {
  std::string location;
  Ref<GInputStream> file;  // the archive's bytes, read when a member is decoded
  std::shared_ptr<const Header> header;
  Ref<GCancellable> cancellable;
  std::vector<ArchiveMember> members;
  std::vector<std::uint64_t> member_files;
};

// The member records of the header's files from `first` on.
[[nodiscard]] MemberList list_7z_members(const Header& header, std::size_t first = 0);

class SevenZipCache {
 public:
  // Reads `reader` (readable and seekable) on the calling thread; `location` names the archive
  // in the cache, byte for byte.
  [[nodiscard]] static std::expected<Archive, ArchiveError> open(Ref<GInputStream> reader,
                                                                 std::string location,
                                                                 Ref<GCancellable> cancellable);
};

}  // namespace tw::seven_zip
