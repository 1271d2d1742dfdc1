/*
 * Turns members into ZIP bytes, all of which pass through `put` to the sink and are counted in
 * `writer.offset`; that count is where the local header offsets and the directory's position come
 * from. The add functions take the offset first, write the local header and any data, and only
 * then append a record to `writer.entries`, so a member that failed midway is never listed.
 * `finish_zip` turns those records into the directory and has to come last, once. Nothing is taken
 * back on an error: the sink may then hold part of a member, and the output has to be dropped, as
 * edit.cpp does with its staged archive.
 */
#include "tw-core/archive/create/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;

// The 16-bit count field uses 65535 as its "see the zip64 record" mark, so a real count of 65535
// already needs that record.
constexpr std::size_t kZip64Count = 65535;
constexpr std::size_t kZipChunk = 65536;
constexpr std::size_t kMaxZipName = 0xFFFF;
constexpr std::uint16_t kDescriptorFlag = 0x0008;
constexpr std::uint16_t kUtf8Flag = 0x0800;

// Low byte first; bits above the sixteenth are dropped without a word, so callers check the range
// of names and counts themselves.
void le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xff);
  out.push_back((v >> 8) & 0xff);
}
void le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  le16(out, v & 0xffff);
  le16(out, v >> 16);
}
void le64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  le32(out, static_cast<std::uint32_t>(v));
  le32(out, static_cast<std::uint32_t>(v >> 32));
}

// Whether a member of the expected size gets 64-bit sizes from the start: deflate may grow
// incompressible data a little, and the header is written before the data.
bool zip64_expected(const ZipWriter& writer, std::uint64_t size) {
  // With the default limit, a file of 4,230,000,000 bytes gets a slack of 66,093,750 + 1,024,
  // which makes 4,296,094,774: past 4,294,967,295, so it gets zip64 although its own size would
  // fit.
  const std::uint64_t slack = size / 64 + 1024;
  // The sum is capped at the maximum; if it wrapped round, a huge size would look small and lose
  // its 64-bit fields.
  const std::uint64_t estimate = size > std::numeric_limits<std::uint64_t>::max() - slack
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : size + slack;
  return estimate >= writer.zip64_limit;
}

// A sink that failed without saying why ran out of room.
ArchiveError write_failure() { return archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : ENOSPC)); }
// Relies on the caller clearing errno before the read, or an older error would be reported; a
// source that set none counts as EIO.
ArchiveError read_failure() { return archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : EIO)); }

// An empty span succeeds without calling the sink, which happens when deflate has nothing to give
// yet. errno is cleared before the sink runs, so that `write_failure` reports this write and not
// an earlier call.
std::expected<void, ArchiveError> put(ZipWriter& writer, std::span<const std::uint8_t> bytes) {
  errno = 0;
  const bool taken = bytes.empty() || writer.sink(bytes);
  const int number = errno;
  writer.offset += bytes.size();
  errno = number;
  if (!taken) return std::unexpected(write_failure());
  return {};
}

// Call it before the member's local header is written: the offset it takes is where that header
// will start.
ZipEntryRecord record_for(ZipWriter& writer, std::string name, DosDateTime when) {
  ZipEntryRecord record;
  record.name = std::move(name);
  record.local_header_offset = writer.offset;
  record.dos_date = when.date;
  record.dos_time = when.time;
  return record;
}

// Raises the version to 45 for zip64 but never lowers a higher one: 20 becomes 45, while 46 and 63
// stay.
std::uint16_t version_with_zip64(std::uint16_t version) { return version < 46 ? 45 : version; }

}  // namespace

// The date packs years since 1980, month and day; the time packs hours, minutes and two-second
// steps. 2024-03-15 13:45:31 gives 44*512 + 3*32 + 15 = 22639 and 13*2048 + 45*32 + 15 = 28079,
// which reads back as 13:45:30.
DosDateTime dos_date_time(bool has_time, std::int64_t seconds) {
  constexpr DosDateTime kFirst{33, 0};
  if (!has_time || seconds < 0) return kFirst;
  GDateTime* local = g_date_time_new_from_unix_local(seconds);
  if (local == nullptr) return kFirst;
  const int year = g_date_time_get_year(local);
  DosDateTime out = kFirst;
  // The year has seven bits. 127 is the last that fits: 127*512 + 12*32 + 31 = 65439, still within
  // 16 bits.
  if (year >= 1980 && year - 1980 <= 127) {
    out.date = static_cast<std::uint16_t>((year - 1980) * 512 + g_date_time_get_month(local) * 32 +
                                          g_date_time_get_day_of_month(local));
    out.time = static_cast<std::uint16_t>(g_date_time_get_hour(local) * 2048 + g_date_time_get_minute(local) * 32 +
                                          g_date_time_get_second(local) / 2);
  }
  g_date_time_unref(local);
  return out;
}

// Builds the header in memory and hands it over in one `put`. It does not add `record` to the
// entries; the callers do. Without `zip64`, sizes are cut to 32 bits, so a caller with larger ones
// has to ask for it.
std::expected<void, ArchiveError> write_zip_local_header(ZipWriter& writer, const ZipEntryRecord& record, bool zip64) {
  // The length field has 16 bits: a name of 65,536 bytes would be recorded as having none, and its
  // bytes would be read as something else.
  if (record.name.size() > kMaxZipName) return std::unexpected(ArchiveError::of(Kind::TooManyItems));
  // Sizes that follow the data are zero here.
  const bool later = (record.flags & kDescriptorFlag) != 0;
  const std::uint64_t compressed = later ? 0 : record.compressed_size;
  const std::uint64_t size = later ? 0 : record.uncompressed_size;
  std::vector<std::uint8_t> header;
  le32(header, 0x04034b50);
  le16(header, zip64 ? version_with_zip64(record.version_needed) : record.version_needed);
  le16(header, record.flags);
  le16(header, record.method);
  le16(header, record.dos_time);
  le16(header, record.dos_date);
  le32(header, later ? 0 : record.crc32);
  // All ones in both 32-bit fields sends the reader to the extra field below.
  le32(header, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(compressed));
  le32(header, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
  le16(header, static_cast<std::uint32_t>(record.name.size()));
  // The extra field's whole length: 2 bytes of tag, 2 of length and two 8-byte sizes.
  le16(header, zip64 ? 20 : 0);
  header.insert(header.end(), record.name.begin(), record.name.end());
  if (zip64) {
    le16(header, 0x0001);
    le16(header, 16);
    // The uncompressed size comes first here, the reverse of the 32-bit fields above. Both are
    // zero when a descriptor follows.
    le64(header, size);
    le64(header, compressed);
  }
  return put(writer, header);
}

// The name must already end in "/", as nothing here adds it. Method, CRC and sizes keep their zero
// defaults. A mode of 0755 gives the attributes 0x41ED0010.
std::expected<void, ArchiveError> add_zip_folder(ZipWriter& writer, std::string name, DosDateTime when,
                                                  std::uint32_t mode) {
  ZipEntryRecord record = record_for(writer, std::move(name), when);
  record.flags = kUtf8Flag;
  // The permission bits travel, no set-id or sticky bit.
  record.external_attributes = (0040000u | (mode & 0777u)) << 16 | 0x10u;
  if (auto written = write_zip_local_header(writer, record, false); !written) return written;
  writer.entries.push_back(std::move(record));
  return {};
}

// Holds the whole file in memory and writes nothing until the source has ended, so a failed read
// or a file that is too large leaves the sink and the offset as they were.
std::expected<void, ArchiveError> add_zip_stored_file(ZipWriter& writer, std::string name, DosDateTime when,
                                                      std::uint32_t mode, const MemberFeed& source) {
  if (name.size() > kMaxZipName) return std::unexpected(ArchiveError::of(Kind::TooManyItems));
  ZipEntryRecord record = record_for(writer, std::move(name), when);
  record.flags = kUtf8Flag;
  record.external_attributes = (0100000u | (mode & 0777u)) << 16;
  // The sizes go in the header: everything is read first (only small members are stored).
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> chunk(kZipChunk);
  for (;;) {
    errno = 0;
    const long long n = source(chunk);
    if (n < 0) return std::unexpected(read_failure());
    if (n == 0) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
    // The local header below is written without 64-bit fields, so the total has to stay under the
    // limit. Checking after each chunk also stops an endless source from filling memory.
    if (data.size() >= writer.zip64_limit) return std::unexpected(ArchiveError::of(Kind::TooManyItems));
  }
  record.crc32 = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
  record.compressed_size = record.uncompressed_size = data.size();
  if (auto written = write_zip_local_header(writer, record, false); !written) return written;
  if (auto written = put(writer, data); !written) return written;
  writer.entries.push_back(std::move(record));
  return {};
}

// Reads, checksums and deflates one chunk at a time, so memory use does not grow with the file.
// The zip64 choice is made once, from `expected_size`, and binds both the local header and the
// descriptor.
std::expected<void, ArchiveError> add_zip_file(ZipWriter& writer, std::string name, DosDateTime when,
                                               std::uint32_t mode, std::uint64_t expected_size,
                                               const MemberFeed& source,
                                               GCancellable* cancellable, const ChunkWritten& chunk_written) {
  ZipEntryRecord record = record_for(writer, std::move(name), when);
  record.method = 8;
  // Sizes and CRC follow the data (bit 3); names are UTF-8 (bit 11).
  record.flags = kUtf8Flag | kDescriptorFlag;
  // The permission bits travel, so that a private file stays private; no set-id or sticky bit.
  record.external_attributes = (0100000u | (mode & 0777u)) << 16;
  const bool zip64 = zip64_expected(writer, expected_size);
  if (auto written = write_zip_local_header(writer, record, zip64); !written) return written;
  // Taken after the header, so that the later difference in offsets is the compressed size alone.
  const std::uint64_t data_start = writer.offset;

  z_stream z{};
  // Negative window bits ask zlib for raw deflate data without its own header and trailer, which
  // is what a ZIP member holds.
  if (deflateInit2(&z, writer.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected(ArchiveError::text(translate("The archive could not be written.")));
  // Frees the deflate state on every return below, including cancellation and failed writes; it is
  // declared only once the initialisation has succeeded.
  struct EndDeflate {
    z_stream* z;
    ~EndDeflate() { deflateEnd(z); }
  } end_deflate{&z};
  std::vector<std::uint8_t> in(kZipChunk);
  std::vector<std::uint8_t> out(kZipChunk);
  std::uint64_t size = 0;
  uLong crc = crc32(0, nullptr, 0);
  for (bool end = false; !end;) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
    errno = 0;
    const long long n = source(in);
    if (n < 0) return std::unexpected(read_failure());
    // The empty read still goes through the loop body, with Z_FINISH, to flush what deflate holds
    // back. An empty file thus gets a complete deflate stream too.
    end = n == 0;
    size += static_cast<std::uint64_t>(n);
    crc = crc32(crc, in.data(), static_cast<uInt>(n));
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    // A full output buffer may mean that more is waiting, so deflate is called again until it
    // leaves room. Stopping earlier would lose output or overwrite `next_in` while input remains.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
      const std::size_t produced = out.size() - z.avail_out;
      if (auto written = put(writer, std::span(out.data(), produced)); !written) return written;
    } while (z.avail_out == 0);
    if (!end && chunk_written) chunk_written(size);
  }
  const std::uint64_t compressed = writer.offset - data_start;
  // Without 64-bit fields in the local header the descriptor cannot hold larger sizes.
  if (!zip64 && (size >= writer.zip64_limit || compressed >= writer.zip64_limit))
    return std::unexpected(ArchiveError::of(Kind::TooManyItems));
  std::vector<std::uint8_t> descriptor;
  // The descriptor's sizes must be as wide as the local header announced: 16 bytes in all without
  // zip64, 24 with it. The compressed size comes first, unlike in the extra field.
  le32(descriptor, 0x08074b50);
  le32(descriptor, static_cast<std::uint32_t>(crc));
  if (zip64) {
    le64(descriptor, compressed);
    le64(descriptor, size);
  } else {
    le32(descriptor, static_cast<std::uint32_t>(compressed));
    le32(descriptor, static_cast<std::uint32_t>(size));
  }
  if (auto written = put(writer, descriptor); !written) return written;
  // The record gets its CRC and sizes only now, for the central directory; the local header went
  // out with zeros.
  record.crc32 = static_cast<std::uint32_t>(crc);
  record.compressed_size = compressed;
  record.uncompressed_size = size;
  writer.entries.push_back(std::move(record));
  return {};
}

// The bytes are neither decompressed nor checksummed: the record's CRC and uncompressed size are
// passed on as given. Only the compressed length is checked against the data.
std::expected<void, ArchiveError> add_zip_copied_member(ZipWriter& writer, ZipEntryRecord record,
                                                        const MemberFeed& stored_bytes, GCancellable* cancellable,
                                                        const ChunkWritten& chunk_written) {
  if (record.name.size() > kMaxZipName) return std::unexpected(ArchiveError::of(Kind::TooManyItems));
  // The offset in the given record, if any, belongs to another archive and is replaced.
  record.local_header_offset = writer.offset;
  // No descriptor and no encryption follow the copy; bits 1 and 2 tell the method's options
  // (for LZMA, whether an end marker closes the data).
  record.flags = kUtf8Flag | (record.flags & 0x0006);
  // The version follows from the method, whatever the record said: 8 gives 20, 12 gives 46 and 14
  // gives 63. Zip64 fields raise it further where needed.
  record.version_needed = record.method == 12 ? 46 : record.method == 14 ? 63 : 20;
  // Sizes are known before the data here: 64-bit ones go in the local header's extra field.
  const bool zip64 = record.uncompressed_size >= writer.zip64_limit || record.compressed_size >= writer.zip64_limit;
  if (auto written = write_zip_local_header(writer, record, zip64); !written) return written;
  std::vector<std::uint8_t> in(kZipChunk);
  std::uint64_t copied = 0;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
    errno = 0;
    const long long n = stored_bytes(in);
    if (n < 0) return std::unexpected(read_failure());
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    // The header promised this many bytes.
    if (copied > record.compressed_size) return std::unexpected(ArchiveError::of(Kind::SourceChanged));
    if (auto written = put(writer, std::span(in.data(), static_cast<std::size_t>(n))); !written) return written;
    if (chunk_written) chunk_written(copied);
  }
  // An excess was refused inside the loop before its chunk was written, so a mismatch here means
  // too few bytes.
  if (copied != record.compressed_size) return std::unexpected(ArchiveError::of(Kind::TruncatedMember));
  writer.entries.push_back(std::move(record));
  return {};
}

// Collects the directory and the end records in memory and writes them with one `put`. With no
// entries, only the 22-byte end record is written.
std::expected<void, ArchiveError> finish_zip(ZipWriter& writer) {
  const std::uint64_t limit = writer.zip64_limit;
  // A value equal to the limit is replaced too, since 0xFFFFFFFF itself is the mark for "see the
  // 64-bit field". The limit may be lowered but must not exceed 0xFFFFFFFF, or larger values would
  // be cut.
  const auto clamp32 = [limit](std::uint64_t v) { return v >= limit ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); };
  const std::uint64_t start = writer.offset;
  std::vector<std::uint8_t> out;
  for (const ZipEntryRecord& e : writer.entries) {
    if (e.name.size() > kMaxZipName) return std::unexpected(ArchiveError::of(Kind::TooManyItems));
    // Only the values that do not fit 32 bits go in the extra field, in this order.
    std::vector<std::uint8_t> extra;
    // A small member whose header starts at 5,000,000,000 gets only its offset here: 8 bytes,
    // recorded below as a length of 12 with tag and length, and version 20 becomes 45. Its sizes
    // stay in the 32-bit fields.
    if (e.uncompressed_size >= limit) le64(extra, e.uncompressed_size);
    if (e.compressed_size >= limit) le64(extra, e.compressed_size);
    if (e.local_header_offset >= limit) le64(extra, e.local_header_offset);
    le32(out, 0x02014b50);
    le16(out, e.version_made_by);
    le16(out, extra.empty() ? e.version_needed : version_with_zip64(e.version_needed));
    le16(out, e.flags);
    le16(out, e.method);
    le16(out, e.dos_time);
    le16(out, e.dos_date);
    le32(out, e.crc32);
    le32(out, clamp32(e.compressed_size));
    le32(out, clamp32(e.uncompressed_size));
    le16(out, static_cast<std::uint32_t>(e.name.size()));
    le16(out, extra.empty() ? 0 : static_cast<std::uint32_t>(extra.size() + 4));
    // No comment, the first disk, no internal attributes.
    le16(out, 0);
    le16(out, 0);
    le16(out, 0);
    le32(out, e.external_attributes);
    le32(out, clamp32(e.local_header_offset));
    out.insert(out.end(), e.name.begin(), e.name.end());
    if (!extra.empty()) {
      le16(out, 0x0001);
      le16(out, static_cast<std::uint32_t>(extra.size()));
      out.insert(out.end(), extra.begin(), extra.end());
    }
  }
  // Measured before the end records are appended to the same buffer, as they are not part of the
  // directory.
  const std::uint64_t central_size = out.size();
  const std::uint64_t count = writer.entries.size();
  const bool zip64 = count >= kZip64Count || start >= limit || central_size >= limit;
  if (zip64) {
    // Where the zip64 end record will start, right behind the directory; the locator below points
    // the reader to it.
    const std::uint64_t record = start + central_size;
    le32(out, 0x06064b50);
    // The bytes of this record that follow the length field: 2 + 2 + 4 + 4 + 4*8.
    le64(out, 44);
    le16(out, 0x0314);
    le16(out, 45);
    le32(out, 0);
    le32(out, 0);
    le64(out, count);
    le64(out, count);
    le64(out, central_size);
    le64(out, start);
    le32(out, 0x07064b50);
    le32(out, 0);
    le64(out, record);
    le32(out, 1);
  }
  le32(out, 0x06054b50);
  le16(out, 0);
  le16(out, 0);
  // With zip64 records the count is marked even when it would fit: three entries and a directory
  // past the limit give 0xFFFF here and 3 in the zip64 record. The size and the offset below are
  // marked only when they do not fit.
  le16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  le16(out, zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
  le32(out, clamp32(central_size));
  le32(out, clamp32(start));
  le16(out, 0);
  return put(writer, out);
}

}  // namespace tw
