/*
 * Opens a 7z archive as a handle with member records, parsing its header only when the process has
 * no matching copy. The open call reads the length and the first bytes, looks them up together
 * with the location, and on a miss reads, checks, if need be unpacks, parses and remembers the
 * header. A mutex guards the list of kept headers but is not held while a file is read. Cached
 * headers are shared as const by the archives that use them, so every change to a header or its
 * bytes must come before it is remembered. Member records are built anew for each open.
 */
#include "tw-core/archive/seven_zip/cache.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include "tw-core/archive/seven_zip/decode.hpp"
#include "tw-core/archive/tar.hpp"

namespace tw::seven_zip {

namespace {

using Kind = ArchiveError::Kind;

struct CacheEntry {
  std::string location;
  std::uint64_t archive_length = 0;
  std::array<std::uint8_t, kSignatureSize> signature{};
  std::shared_ptr<const Header> header;
};

std::mutex cache_lock;
std::vector<CacheEntry> cache;  // least recently used first

std::unexpected<ArchiveError> fail(Kind kind) {
  return std::unexpected(ArchiveError::of(kind));
}

std::expected<void, ArchiveError> read_exactly(ReadSource& in, std::uint64_t offset,
                                               std::span<std::uint8_t> out) {
  if (auto at = in.seek(SeekFrom::Start, static_cast<std::int64_t>(offset)); !at)
    return std::unexpected(archive_error_from_source(at.error()));
  auto got = read_up_to(in, out);
  if (!got) return std::unexpected(archive_error_from_source(got.error()));
  if (*got != out.size()) return fail(Kind::Damaged7z);
  return {};
}

// Location, length and signature must all match, so a file replaced under the same name misses
// when its length or first bytes differ. A hit moves to the back as the most recently used: with A
// B C D, a hit on B leaves A C D B.
std::shared_ptr<const Header> cached(const std::string& location, std::uint64_t length,
                                     const std::array<std::uint8_t, kSignatureSize>& signature) {
  std::scoped_lock lock(cache_lock);
  auto hit = std::ranges::find_if(cache, [&](const CacheEntry& e) {
    return e.archive_length == length && e.location == location && e.signature == signature;
  });
  if (hit == cache.end()) return nullptr;
  std::rotate(hit, hit + 1, cache.end());
  return cache.back().header;
}

// Entries for the same location go first, whatever their length or signature, so an older state of
// the file takes up no place. The same step keeps one entry when two threads missed together. A
// list that is still full then loses its front.
void remember(const std::string& location, std::shared_ptr<const Header> header) {
  std::scoped_lock lock(cache_lock);
  std::erase_if(cache, [&](const CacheEntry& e) { return e.location == location; });
  if (cache.size() >= kHeaderCacheSize) cache.erase(cache.begin());
  // Braced initialisers run from left to right, so the length and signature are read before the
  // pointer is moved away; the move must stay last.
  cache.push_back({location, header->archive_length, header->signature, std::move(header)});
}

// So a coder never gets a dictionary larger than its output needs.
void lower_dictionaries(const Header& header, std::vector<std::uint8_t>& bytes) {
  for (const Folder& folder : header.folders) {
    if (folder.status != FolderStatus::Supported) continue;
    for (const Coder& coder : folder.coders) {
      if (coder.method_id != std::vector<std::uint8_t>{0x21} || coder.properties.size() != 1 ||
          !coder.unpack_size)
        continue;
      // The loop finds the smallest property whose dictionary holds the coder's whole output,
      // stopping at 40.
      std::uint8_t p = 0;
      while (p < 40 && lzma2_dictionary_size(p) < *coder.unpack_size) ++p;
      // The byte is replaced only by a lower one and the length of the bytes stays the same, so
      // the positions noted by the parser remain right. The parsed coder keeps its old property.
      if (p < coder.properties[0] && coder.properties_position < bytes.size())
        bytes[static_cast<std::size_t>(coder.properties_position)] = p;
    }
  }
}

// A member's share of the folder's packed bytes, by size and rounded up: 10 of 100 bytes in a
// folder packed to 33 give (330 + 99) / 100 = 4. The product of two 64-bit sizes needs 128 bits,
// an empty folder divides by 1, and a share beyond 64 bits is capped.
std::uint64_t packed_share(std::uint64_t size, const Folder& folder) {
  const unsigned __int128 whole = std::max<std::uint64_t>(folder.unpack_size, 1);
  const unsigned __int128 share =
      (static_cast<unsigned __int128>(size) * folder.packed_size + whole - 1) / whole;
  return share > std::numeric_limits<std::uint64_t>::max()
             ? std::numeric_limits<std::uint64_t>::max()
             : static_cast<std::uint64_t>(share);
}

// 1970 as a Windows file time, which counts steps of 100 nanoseconds from 1601; hence the division
// by 10,000,000 for seconds.
constexpr std::uint64_t kUnixEpochFileTime = 116'444'736'000'000'000;

}  // namespace

MemberList list_7z_members(const Header& header, std::size_t first) {
  MemberList out;
  DosClock dos_clock;
  for (std::size_t i = first; i < header.files.size(); ++i) {
    const FileEntry& file = header.files[i];
    // From here on member and file indexes can differ, which is why member_files notes the file
    // index of each member.
    if (file.is_anti) continue;
    ArchiveMember m;
    m.path = file.name;
    std::ranges::replace(m.path, '\\', '/');
    if (file.is_directory && !m.path.ends_with('/')) m.path += '/';
    m.stored_path = m.path;
    std::string_view base = m.path;
    while (base.ends_with('/')) base.remove_suffix(1);
    // For "a/b/" the base is "a/b" and the name "b".
    m.name = std::string(
        base.substr(base.rfind('/') == std::string_view::npos ? 0 : base.rfind('/') + 1));
    m.method = MemberMethod::SevenZip;
    if (!file.is_directory) m.size = file.size;
    // A file with a folder number out of range is still listed, but without a packed size or
    // status; open_7z_member refuses it later.
    const Folder* folder = file.has_stream && file.folder && *file.folder < header.folders.size()
                               ? &header.folders[static_cast<std::size_t>(*file.folder)]
                               : nullptr;
    if (folder) {
      m.compressed_size = packed_share(file.size, *folder);
      switch (folder->status) {
        case FolderStatus::Supported:
          break;
        case FolderStatus::Encrypted:
          m.seven_zip_status = 1;
          m.flags = 0x0041;
          break;
        case FolderStatus::UnsupportedMethod:
          m.seven_zip_status = 2;
          break;
        case FolderStatus::DecoderMemory:
          m.seven_zip_status = 3;
          break;
      }
    }
    std::uint32_t mode = file.is_directory ? 040755 : 0100644;
    if (file.attributes) {
      const std::uint32_t a = *file.attributes;
      // With 0x8000 set and a nonzero upper half, that half is a Unix mode and wins. Otherwise
      // 0x400, the Windows reparse point attribute, makes the member a symbolic link.
      if ((a & 0x8000) != 0 && a >= 0x10000)
        mode = a >> 16;
      else if ((a & 0x400) != 0)
        mode = 0120777;
    }
    m.external_attributes = mode << 16;
    if (file.modified && *file.modified >= kUnixEpochFileTime) {
      const auto seconds =
          static_cast<std::int64_t>((*file.modified - kUnixEpochFileTime) / 10'000'000);
      m.time = seconds;
      const DosDateTime dos = dos_clock(seconds);
      m.dos_date = dos.date;
      m.dos_time = dos.time;
    }
    out.members.push_back(std::move(m));
    out.member_files.push_back(i);
  }
  return out;
}

std::expected<Archive, ArchiveError> SevenZipCache::open(ReadSource reader, ArchiveSource opener,
                                                         std::string location,
                                                         Ref<GCancellable> cancellable) {
  GCancellable* cancel = cancellable.get();
  // The length and the first 32 bytes are read whatever the cancellable says: a cache hit needs
  // nothing more, and it must not fail on a cancel that came too late to save any work.
  auto end = reader.seek(SeekFrom::End, 0);
  if (!end) return std::unexpected(archive_error_from_source(end.error()));
  const std::uint64_t length = *end;
  std::array<std::uint8_t, kSignatureSize> signature{};
  if (length < kSignatureSize) return fail(Kind::Damaged7z);
  if (auto read = read_exactly(reader, 0, signature); !read) return std::unexpected(read.error());

  std::shared_ptr<const Header> header = cached(location, length, signature);
  if (!header) {
    auto next = read_7z_signature_header(signature, length);
    if (!next) return std::unexpected(next.error());
    if (g_cancellable_is_cancelled(cancel)) return fail(Kind::Cancelled);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(next->size), 0);
    // The header's offset counts from the end of the signature header, not from the start of the
    // file.
    if (auto read = read_exactly(reader, kSignatureSize + next->offset, bytes); !read)
      return std::unexpected(read.error());
    if (crc32_differs(bytes, next->crc)) return fail(Kind::Damaged7z);
    // 0x17 marks a header that is itself packed: what follows describes a folder, and its decoded
    // output takes the place of the bytes. This is done once, so the output must be a plain
    // header.
    if (bytes.front() == 0x17) {
      auto folder = read_7z_encoded_header(std::span(bytes).subspan(1), length);
      if (!folder) return std::unexpected(folder.error());
      if (g_cancellable_is_cancelled(cancel)) return fail(Kind::Cancelled);
      auto decoded = decode_7z_folder(reader, *folder);
      if (!decoded) return std::unexpected(decoded.error());
      bytes = std::move(*decoded);
    }
    auto parsed = read_7z_header(bytes, length);
    if (!parsed) return std::unexpected(parsed.error());
    lower_dictionaries(*parsed, bytes);
    // The insertion moves all later bytes by two, so it has to follow lower_dictionaries, whose
    // positions count in the bytes as parsed.
    if (parsed->substreams_insert_at && *parsed->substreams_insert_at <= bytes.size()) {
      const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(*parsed->substreams_insert_at);
      bytes.insert(at, {0x08, 0x00});
    }
    parsed->header_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    parsed->archive_length = length;
    parsed->signature = signature;
    header = std::make_shared<const Header>(std::move(*parsed));
    remember(location, header);
  }

  MemberList list = list_7z_members(*header);
  Archive archive;
  archive.location = std::move(location);
  archive.opener = std::move(opener);
  archive.header = std::move(header);
  archive.cancellable = std::move(cancellable);
  archive.members = std::move(list.members);
  archive.member_files = std::move(list.member_files);
  return archive;
}

}  // namespace tw::seven_zip
