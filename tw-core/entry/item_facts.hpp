// Entries of archive members, the files that picture a folder, and the shown names of known
// computers in SMB addresses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/sort_key.hpp"

namespace tw {

// How a member's data is stored.
enum class MemberMethod : std::uint8_t {
  Stored = 0,
  Deflate = 1,
  Bzip2 = 2,
  Lzma = 3,
  Other = 4,  // the number in method_number
  SevenZip = 5,
  Rar = 6,
};

// One member of an archive as its format reader records it. The first four fields are what
// the folder listing shows; the rest are the reader's own record of the member.
struct ArchiveMember {
  std::optional<std::uint64_t> size;  // none for a folder
  std::optional<std::int64_t> time;
  std::string name;
  std::string path;             // a folder's ends in "/"
  std::string stored_path{};    // as the member's header records it
  std::uint64_t compressed_size = 0;
  std::uint64_t header_offset = 0;
  std::uint64_t data_limit = 0;
  MemberMethod method = MemberMethod::Stored;
  std::uint8_t seven_zip_status = 0;
  std::uint16_t method_number = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t external_attributes = 0;  // the Unix mode in the upper 16 bits
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t flags = 0;
  std::uint16_t version_made_by = 0;
  // Of its data, the bytes that an earlier member's (or its own earlier) data already holds:
  // disc image records that share or overlap extents. Written out again, stored once.
  std::uint64_t repeated_bytes = 0;
};

// Rows of one folder listing or search of an archive; a listing holds at most this many.
inline constexpr std::size_t kArchiveFolderLimit = 5000;

struct ArchiveEntry {
  bool folder = false;
  std::uint64_t size = 0;             // files only
  std::uint64_t compressed_size = 0;  // files only
  std::optional<std::int64_t> modified;
  std::string name;
  std::string path;  // inside the archive; a folder's ends with "/"
  bool encrypted = false;
  bool previewable = false;
};

struct ArchiveFolderListing {
  std::string archive;
  std::string folder;  // "" for the root, else ending with one "/"
  std::vector<ArchiveEntry> entries;
  std::uint64_t skipped = 0;  // over the whole archive as far as it was walked
  bool truncated = false;
};

[[nodiscard]] std::vector<Entry> archive_member_entries(std::string_view archive,
                                                        std::span<const ArchiveEntry> entries);

struct PreviewPick {
  std::string name;
  SortKey key;
  std::string content_type;
  std::string uri;
  std::optional<std::pair<std::int64_t, std::int64_t>> modified;  // seconds, nanoseconds
  std::uint64_t size = 0;  // from the same status; the folder art's size limit reads it
};

struct PreviewPicks {
  std::optional<PreviewPick> picture;
  std::optional<PreviewPick> video;
  std::optional<PreviewPick> any;
};

inline constexpr std::size_t kPreviewPickBudget = 20000;

// Blocking: run on a worker.
[[nodiscard]] PreviewPicks find_preview_picks(const std::string& folder);
[[nodiscard]] PreviewPicks refresh_preview_picks(const std::string& folder, const PreviewPicks& previous);
[[nodiscard]] std::optional<PreviewPick> make_preview_pick(const std::string& folder, std::string_view name,
                                                           std::string_view content_type);
void keep_first_pick(std::optional<PreviewPick>& best, const PreviewPick& candidate);

// A computer that network discovery found; only its name and address reach the listing.
struct DiscoveredComputer {
  std::string name;
  std::string address;
  std::optional<std::string> note;
  std::vector<std::array<std::string, 4>> services;
};
// The Network page's item for the computer: a virtual folder with the "computer" icon.
[[nodiscard]] Entry network_computer_entry(DiscoveredComputer computer);

struct KnownHost {
  std::string key;
  std::string name;
};
[[nodiscard]] std::optional<std::string_view> known_host_name(std::span<const KnownHost> hosts,
                                                             std::string_view address);

}  // namespace tw
