// Opening 7z archives for browsing: the signature header and the header are read and parsed
// once, kept in a small cache shared by the process, and turned into member records.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/seven_zip/header.hpp"
#include "tw-core/archive/source_io.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/item_facts.hpp"

namespace tw::seven_zip {

// Parsed headers kept at most.
inline constexpr std::size_t kHeaderCacheSize = 4;

struct MemberList {
  std::vector<ArchiveMember> members;       // header order, anti items left out
  std::vector<std::uint64_t> member_files;  // per member, its index in the header's files
};

// The reader side's end of a running member decoder thread.
struct DecoderHandle;
struct DecoderHandleDrop {
  void operator()(DecoderHandle* handle) const;
};
// An open 7z archive; one thread at a time reads its members.
struct Archive {
  std::string location;
  ArchiveSource opener;  // the caller's: the decoder thread opens the archive anew through it
  std::shared_ptr<const Header> header;
  Ref<GCancellable> cancellable;
  std::vector<ArchiveMember> members;
  std::vector<std::uint64_t> member_files;
  // The folder being decoded on the decoder thread and the file that follows the last opened.
  std::optional<std::uint64_t> current_folder;
  std::unique_ptr<DecoderHandle, DecoderHandleDrop> decoder;
  std::uint64_t generation_counter = 0;
  std::uint64_t next_file = 0;
};

// The member records of the header's files from `first` on.
[[nodiscard]] MemberList list_7z_members(const Header& header, std::size_t first = 0);

class SevenZipCache {
 public:
  // Reads `reader` (readable and seekable) on the calling thread and lets it go; the handle
  // keeps `opener`. `location` names the archive in the cache, byte for byte.
  [[nodiscard]] static std::expected<Archive, ArchiveError> open(ReadSource reader,
                                                                 ArchiveSource opener,
                                                                 std::string location,
                                                                 Ref<GCancellable> cancellable);
};

}  // namespace tw::seven_zip
