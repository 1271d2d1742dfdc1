/*
 * Finds the end record near the tail of the source, follows a zip64 locator to 64-bit values when
 * one stands in front of it, then reads the whole central directory into memory and turns its
 * records into members. Offsets stay as the archive states them, and the displacement carries the
 * shift to real positions. On each record the name is decoded before the extra fields, since one
 * of those may replace the path. The data limits are worked out last, when every header offset is
 * final.
 */
#include "tw-core/archive/zip/directory.hpp"

#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "tw-core/archive/source_io.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// Covers the upper half only and is indexed by the byte minus 0x80, so byte 0x81 reads entry 1,
// 0xfc. Bytes below 0x80 are copied as ASCII and never get here.
constexpr std::array<std::uint16_t, 128> kCodePage437{
    0xc7,   0xfc,   0xe9,   0xe2,   0xe4,   0xe0,   0xe5,   0xe7,   0xea,   0xeb,   0xe8,   0xef,   0xee,
    0xec,   0xc4,   0xc5,   0xc9,   0xe6,   0xc6,   0xf4,   0xf6,   0xf2,   0xfb,   0xf9,   0xff,   0xd6,
    0xdc,   0xa2,   0xa3,   0xa5,   0x20a7, 0x192,  0xe1,   0xed,   0xf3,   0xfa,   0xf1,   0xd1,   0xaa,
    0xba,   0xbf,   0x2310, 0xac,   0xbd,   0xbc,   0xa1,   0xab,   0xbb,   0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514,
    0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c,
    0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x3b1,  0xdf,   0x393,  0x3c0,  0x3a3,  0x3c3,  0xb5,   0x3c4,
    0x3a6,  0x398,  0x3a9,  0x3b4,  0x221e, 0x3c6,  0x3b5,  0x2229, 0x2261, 0xb1,   0x2265, 0x2264, 0x2320,
    0x2321, 0xf7,   0x2248, 0xb0,   0x2219, 0xb7,   0x221a, 0x207f, 0xb2,   0x25a0, 0xa0,
};

// Signatures as le32 reads them: 0x06054b50 lies in the file as the bytes 50 4b 05 06.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  // Only the top byte needs the cast: shifted as an int, a value of 0x80 or more would run into
  // the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

using Failure = std::unexpected<ArchiveError>;
Failure zip_fault(ZipError::Kind kind) { return Failure(ArchiveError::from_zip(ZipError::of(kind))); }
Failure io_fault(IoError error) { return Failure(archive_error_from_io_failure(std::move(error))); }

// Seeks and reads exactly `buffer.size()` bytes; an early end is reported as `short_read`.
struct ReadAt {
  // Borrowed, so copies of this functor all move the same source. Each call seeks first and relies
  // on no earlier position.
  ReadSource& source;
  std::expected<bool, IoError> operator()(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
    if (auto at = source.seek(SeekFrom::Start, static_cast<std::int64_t>(offset)); !at)
      return std::unexpected(at.error());
    auto got = read_up_to(source, buffer);
    if (!got) return std::unexpected(got.error());
    return *got == buffer.size();
  }
};

struct Zip64End {
  // Leaves out the first 12 bytes of the record, its signature and this field itself: a 56-byte
  // record states 44.
  std::uint64_t record_size = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t position = 0;
};

// Tries the declared offset first and the place just before the locator second, and returns in
// `position` where the record was found. A short read or a wrong signature only moves the search
// on; an I/O error ends it.
std::expected<Zip64End, ArchiveError> read_zip64_end_record(ReadAt read_at, std::uint64_t record_offset,
                                                             std::uint64_t fallback) {
  std::array<std::uint8_t, 56> record{};
  // Bytes put in front of the archive move the record to just before the locator.
  for (std::uint64_t at : {record_offset, fallback}) {
    auto whole = read_at(at, record);
    if (!whole) return io_fault(whole.error());
    if (*whole && le32(record.data()) == kZip64EndSignature)
      return Zip64End{le64(&record[4]), le64(&record[40]), le64(&record[48]), at};
    if (record_offset == fallback) break;
  }
  return zip_fault(ZipError::Kind::Zip64RecordMissing);
}

std::expected<ZipReader, ArchiveError> read_directory(ReadSource source, Ref<GCancellable> cancellable,
                                                      std::size_t max_members) {
  ReadAt read_at{source};
  auto end = source.seek(SeekFrom::End, 0);
  if (!end) return io_fault(end.error());
  const std::uint64_t size = *end;
  // 22 bytes is an end record without a comment, the least an archive can hold. The check also
  // keeps size - 22 from wrapping.
  if (size < 22) return zip_fault(ZipError::Kind::NotZip);

  std::array<std::uint8_t, 22> record{};
  std::uint64_t location = size - 22;
  auto whole = read_at(location, record);
  if (!whole) return io_fault(whole.error());
  // The quick case is an archive without a comment, whose end record is exactly the last 22 bytes.
  // Anything else needs the backward search.
  if (!*whole || le16(&record[20]) != 0 || le32(record.data()) != kEndSignature) {
    // 65,558 is the 22-byte record plus 65,536, enough for the longest comment a 16-bit length can
    // state. A file of 70,000 bytes is searched from position 4,442.
    const std::uint64_t start = size > 65'558 ? size - 65'558 : 0;
    std::vector<std::uint8_t> window(static_cast<std::size_t>(size - start));
    auto got = read_at(start, window);
    if (!got) return io_fault(got.error());
    std::optional<std::size_t> match;
    // The decrement in the condition makes the first position size - 4, the last where four bytes
    // still fit.
    for (std::size_t i = window.size() - 4 + 1; i-- > 0;)
      if (le32(&window[i]) == kEndSignature) {
        match = i;
        break;
      }
    // Only the last signature counts, even when a good record lies before it.
    if (!match || window.size() - *match < 22) return zip_fault(ZipError::Kind::NotZip);
    std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(*match), 22, record.begin());
    location = start + *match;
  }
  std::uint64_t directory_size = le32(&record[12]);
  std::uint64_t directory_offset = le32(&record[16]);

  // A zip64 locator fills the 20 bytes right in front of the end record. Without its signature
  // there, the 32-bit values read above stand.
  if (location >= 20) {
    std::array<std::uint8_t, 20> locator{};
    auto read = read_at(location - 20, locator);
    if (!read) return io_fault(read.error());
    if (*read && le32(locator.data()) == kLocatorSignature) {
      if (le32(&locator[4]) != 0 || le32(&locator[16]) > 1) return zip_fault(ZipError::Kind::MultiDisk);
      const std::uint64_t record_offset = le64(&locator[8]);
      // 76 is the 20-byte locator plus the smallest record, 56 bytes. The first test keeps
      // location - 76 from wrapping; the second makes sure that a record at the declared offset
      // can end before the locator.
      if (location - 20 < 56 || record_offset > location - 76) return zip_fault(ZipError::Kind::BadZip64Locator);
      auto zip64 = read_zip64_end_record(read_at, record_offset, location - 76);
      if (!zip64) return std::unexpected(zip64.error());
      std::uint64_t sum = 0;
      std::uint64_t size_plus = 0;
      // The stated numbers must agree: the directory ends at the declared record offset, and the
      // record found reaches exactly to the locator. With a record_size of 44 the end record must
      // start 44 + 32 = 76 bytes after the zip64 record does, 12 for the uncounted head and 20 for
      // the locator.
      if (__builtin_add_overflow(zip64->directory_offset, zip64->directory_size, &sum) || sum != record_offset ||
          __builtin_add_overflow(zip64->record_size, 12, &size_plus) ||
          location - zip64->position != zip64->record_size + 32)
        return zip_fault(ZipError::Kind::BadZip64Record);
      // From here on `location` is where the directory ends, which is in front of the zip64 record
      // when there is one.
      location = zip64->position;
      directory_size = zip64->directory_size;
      directory_offset = zip64->directory_offset;
    }
  }
  if (location < directory_size) return zip_fault(ZipError::Kind::BadDirectoryOffset);
  const std::uint64_t directory_start = location - directory_size;
  // The real start is counted back from the directory's end, not taken from the stated offset.
  // With location 1,500, size 200 and a stated offset of 300, the directory starts at 1,300 and
  // the displacement is 1,000. The stated offset may also be the larger one, so the type is
  // signed, and wide enough for the difference of any two 64-bit values.
  const __int128 displacement = static_cast<__int128>(directory_start) - static_cast<__int128>(directory_offset);
  // Tested before the buffer is allocated, because the size comes from the file.
  if (directory_size > kZipDirectoryLimit) return Failure(ArchiveError::of(ArchiveError::Kind::ZipDirectoryTooLarge));

  if (auto at = source.seek(SeekFrom::Start, static_cast<std::int64_t>(directory_start)); !at)
    return io_fault(at.error());
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(directory_size));
  auto got = read_up_to(source, directory);
  if (!got) return io_fault(got.error());
  directory.resize(*got);

  std::vector<ArchiveMember> members;
  // `total` adds up the lengths that records declare, `at` the bytes really present. They part
  // when a record runs past the buffer: in a 100-byte directory, a first record with an 80-byte
  // name brings `total` to 126, which ends the loop, while `at` stops at 100. So `at` never passes
  // the buffer's end and the subtraction below can't wrap.
  std::uint64_t total = 0;
  std::size_t at = 0;
  while (total < directory_size) {
    if (directory.size() - at < 46) return zip_fault(ZipError::Kind::TruncatedDirectory);
    const std::uint8_t* r = &directory[at];
    if (le32(r) != kCentralSignature) return zip_fault(ZipError::Kind::BadDirectoryMagic);
    // Counted before the record is parsed, so a huge directory costs nothing past the limit.
    if (members.size() == max_members) return Failure(ArchiveError::of(ArchiveError::Kind::TooManyMembers));
    ArchiveMember m;
    m.version_made_by = le16(r + 4);
    const std::uint8_t version_needed = r[6];
    m.flags = le16(r + 8);
    m.method_number = le16(r + 10);
    m.dos_time = le16(r + 12);
    m.dos_date = le16(r + 14);
    m.crc32 = le32(r + 16);
    m.compressed_size = le32(r + 20);
    const std::uint64_t declared_size = le32(r + 24);
    const std::size_t name_length = le16(r + 28);
    const std::size_t extra_length = le16(r + 30);
    const std::size_t comment_length = le16(r + 32);
    m.external_attributes = le32(r + 38);
    m.header_offset = le32(r + 42);
    std::size_t rest = directory.size() - at - 46;
    const std::size_t name_taken = std::min(name_length, rest);
    rest -= name_taken;
    const std::size_t extra_taken = std::min(extra_length, rest);
    rest -= extra_taken;
    const std::span<const std::uint8_t> name(r + 46, name_taken);
    const std::span<const std::uint8_t> extra(r + 46 + name_taken, extra_taken);
    auto decoded = decode_entry_name(name, m.flags);
    if (!decoded) return Failure(ArchiveError::from_zip(decoded.error()));
    // The number is ten times the version, so 63 admits everything up to 6.3.
    if (version_needed > 63) {
      ZipError error = ZipError::of(ZipError::Kind::Version);
      error.version = version_needed;
      return Failure(ArchiveError::from_zip(std::move(error)));
    }
    // The path ends at the first NUL while stored_path keeps the whole decoded name. cut_at_nul
    // gives a view into that name, so the copy must be made before the move.
    m.path = std::string(cut_at_nul(*decoded));
    m.stored_path = std::move(*decoded);
    switch (m.method_number) {
      case 0: m.method = MemberMethod::Stored; break;
      case 8: m.method = MemberMethod::Deflate; break;
      case 12: m.method = MemberMethod::Bzip2; break;
      case 14: m.method = MemberMethod::Lzma; break;
      default: m.method = MemberMethod::Other; break;
    }
    m.size = declared_size;
    // Taken over the raw bytes, before any decoding, because the Unicode path field states the
    // CRC-32 of the name as it is stored.
    const auto name_crc = static_cast<std::uint32_t>(crc32(0, name.data(), static_cast<uInt>(name.size())));
    if (auto fields = decode_extra_fields(m, extra, name_crc); !fields)
      return Failure(ArchiveError::from_zip(fields.error()));
    members.push_back(std::move(m));
    total += 46 + name_length + extra_length + comment_length;
    at += 46 + name_taken + extra_taken + std::min(comment_length, rest);
  }
  // Takes the stated offset, not directory_start, since the members' header offsets are equally
  // unshifted.
  assign_end_offsets(members, directory_offset);
  // The listing's fields shown by the folder views: folders carry no size.
  for (ArchiveMember& m : members)
    if (m.path.ends_with('/')) m.size.reset();
  // The source moves only now, after the last read, because read_at refers to the local one.
  return ZipReader{std::make_unique<ReadSource>(std::move(source)), std::move(cancellable), displacement, std::move(members)};
}

}  // namespace

std::expected<std::string, ZipError> decode_entry_name(std::span<const std::uint8_t> bytes, std::uint16_t flags) {
  std::string out;
  if ((flags & 0x800) != 0) {
    out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!g_utf8_validate_len(out.data(), static_cast<gssize>(out.size()), nullptr))
      return std::unexpected(ZipError::of(ZipError::Kind::NameNotUtf8));
  } else {
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
      if (b < 0x80) {
        out += static_cast<char>(b);
        continue;
      }
      // Six bytes is the most that g_unichar_to_utf8 writes. It adds no NUL, so the returned
      // length decides how much is appended.
      char utf8[6];
      const int n = g_unichar_to_utf8(kCodePage437[b - 0x80], utf8);
      out.append(utf8, static_cast<std::size_t>(n));
    }
  }
  // Done on the finished UTF-8, where a backslash byte is never part of a longer character.
  std::ranges::replace(out, '\\', '/');
  return out;
}

// Without a NUL, find gives npos and the whole text comes back. The result points into the
// argument and must not outlive it.
std::string_view cut_at_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Walks blocks of id, length and data. The member's 32-bit sizes and offset must be set
// beforehand, as they decide what the zip64 block holds. One to three bytes left at the end are
// ignored, but a length beyond the end is an error, and by then the member may already be partly
// updated.
std::expected<void, ZipError> decode_extra_fields(ArchiveMember& member, std::span<const std::uint8_t> extra,
                                                  std::uint32_t name_crc) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    const std::uint16_t id = le16(&extra[at]);
    const std::uint16_t length = le16(&extra[at + 2]);
    at += 4;
    if (length > extra.size() - at) {
      ZipError error = ZipError::of(ZipError::Kind::BadExtraField);
      error.field_id = id;
      error.field_size = length;
      return std::unexpected(std::move(error));
    }
    const std::span<const std::uint8_t> data = extra.subspan(at, length);
    at += length;
    if (id == 0x0001) {
      // A zip64 block holds values only for the fields that are at their 32-bit maximum, in a
      // fixed order, so each take starts where the last one stopped. With size and header offset
      // at 0xFFFFFFFF and a compressed size of 500, bytes 0 to 7 give the size and bytes 8 to 15
      // the header offset.
      std::size_t taken = 0;
      auto take = [&](std::uint64_t& value, const char* label) -> std::expected<void, ZipError> {
        if (data.size() - taken < 8) {
          ZipError error = ZipError::of(ZipError::Kind::BadZip64Field);
          error.text = label;
          return std::unexpected(std::move(error));
        }
        value = le64(&data[taken]);
        taken += 8;
        return {};
      };
      std::uint64_t size = member.size.value_or(0);
      if (size == 0xFFFFFFFF || size == 0xFFFFFFFFFFFFFFFF) {
        if (auto ok = take(size, "File size"); !ok) return ok;
        member.size = size;
      }
      if (member.compressed_size == 0xFFFFFFFF)
        if (auto ok = take(member.compressed_size, "Compress size"); !ok) return ok;
      if (member.header_offset == 0xFFFFFFFF)
        if (auto ok = take(member.header_offset, "Header offset"); !ok) return ok;
    } else if (id == 0x7075) {
      if (data.size() < 5) return std::unexpected(ZipError::of(ZipError::Kind::BadUnicodePath));
      // A field of another version, or one whose CRC-32 belongs to a different name, is passed
      // over and the path decoded earlier stays.
      if (data[0] != 1 || le32(&data[1]) != name_crc) continue;
      std::string text(reinterpret_cast<const char*>(data.data() + 5), data.size() - 5);
      if (!g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::unexpected(ZipError::of(ZipError::Kind::UnicodePathNotUtf8));
      if (text.empty()) continue;
      std::ranges::replace(text, '\\', '/');
      // Only the path changes; stored_path keeps the name from the directory record.
      member.path = std::string(cut_at_nul(text));
    }
  }
  return {};
}

// Goes through the members from the highest header offset down, giving each the offset of the one
// after it as its limit. With headers at 0, 500 and 300 and the directory at 900, the limits are
// 300, 900 and 500. Of two members with the same offset, the later in directory order gets that
// offset itself as its limit, which leaves it no room.
void assign_end_offsets(std::vector<ArchiveMember>& members, std::uint64_t directory_offset) {
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    return members[a].header_offset > members[b].header_offset;
  });
  std::uint64_t limit = directory_offset;
  for (std::size_t i : order) {
    members[i].data_limit = limit;
    limit = members[i].header_offset;
  }
}

std::expected<ZipReader, ArchiveError> read_zip_central_directory(ReadSource source, Ref<GCancellable> cancellable,
                                                                  std::size_t max_members) {
  // Kept because `cancellable` is moved into the call below but is still needed to explain a
  // failure.
  Ref<GCancellable> watched = cancellable;
  auto result = read_directory(std::move(source), std::move(cancellable), max_members);
  // Any failure after a cancellation is reported as Cancelled, whatever its own kind; a directory
  // that was read to the end is returned even then.
  if (!result && g_cancellable_is_cancelled(watched.get()))
    return std::unexpected(ArchiveError::of(ArchiveError::Kind::Cancelled));
  return result;
}

}  // namespace tw
