// ZIP archives in one forward pass: a local header per member, deflated data and a data
// descriptor, then the central directory and the end records, with zip64 records wherever a
// size, an offset or the entry count passes its 32- or 16-bit field. It never seeks.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/create/archive_sink.hpp"
#include "tw-core/archive/tar.hpp"

namespace tw {

// One member as the central directory describes it.
struct ZipEntryRecord {
  std::string name;  // a folder's ends in "/"
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t external_attributes = 0;
  std::uint16_t version_made_by = 0x0314;  // made on UNIX
  std::uint16_t version_needed = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
};

struct ZipWriter {
  std::vector<ZipEntryRecord> entries;  // in writing order
  ArchiveSink sink;
  std::uint64_t offset = 0;  // bytes written so far
  std::uint64_t zip64_limit = 0xFFFFFFFF;
  int level = 6;
};

// A member's date and time in local time; without a time, or outside 1980 to 2107, the first
// moment of 1980 (date 33, time 0) rather than a date that was never the file's.
[[nodiscard]] DosDateTime dos_date_time(bool has_time, std::int64_t seconds);

// The local header of `record`. Its CRC and sizes are written as recorded unless they follow in
// a data descriptor (flag bit 3); `zip64` adds the 64-bit extra. A name over 65,535 bytes is
// TooManyItems before anything is written.
[[nodiscard]] std::expected<void, ArchiveError> write_zip_local_header(ZipWriter& writer, const ZipEntryRecord& record,
                                                                       bool zip64);
// A folder: a stored record with no data, with the permission bits of `mode` (set-id and sticky
// bits dropped) and the MS-DOS folder attribute.
[[nodiscard]] std::expected<void, ArchiveError> add_zip_folder(ZipWriter& writer, std::string name,
                                                               DosDateTime when, std::uint32_t mode);
// A file, deflated from `source` read to its end in chunks of at most 64 KiB, cancellation
// checked before the first read and after every chunk; with the permission bits of `mode`, so
// that a private file stays private. `expected_size` decides the zip64 local header; a file that
// outgrew 32-bit sizes without it is TooManyItems.
[[nodiscard]] std::expected<void, ArchiveError> add_zip_file(ZipWriter& writer, std::string name, DosDateTime when,
                                                             std::uint32_t mode, std::uint64_t expected_size,
                                                             const MemberFeed& source,
                                                             GCancellable* cancellable,
                                                             const ChunkWritten& chunk_written = {});
// A small file stored uncompressed, its sizes in the local header.
[[nodiscard]] std::expected<void, ArchiveError> add_zip_stored_file(ZipWriter& writer, std::string name,
                                                                    DosDateTime when, std::uint32_t mode,
                                                                    const MemberFeed& source);
// A member copied as it is stored in another archive: `record` has its method, CRC, sizes,
// time, attributes, maker and flags; `stored_bytes` gives exactly its compressed bytes (fewer is TruncatedMember, more
// SourceChanged). Cancellation is checked before each chunk.
[[nodiscard]] std::expected<void, ArchiveError> add_zip_copied_member(ZipWriter& writer, ZipEntryRecord record,
                                                                      const MemberFeed& stored_bytes,
                                                                      GCancellable* cancellable,
                                                                      const ChunkWritten& chunk_written = {});
// The central directory, the zip64 end records when needed and the end record.
[[nodiscard]] std::expected<void, ArchiveError> finish_zip(ZipWriter& writer);

}  // namespace tw
