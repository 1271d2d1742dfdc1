// Opening a ZIP archive: the end record (with the zip64 records), the central directory read
// into member records, and the highest position each member's data may reach.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/item_facts.hpp"
#include "tw-core/gio_node/location_reader.hpp"

namespace tw {

class ByteReader;
class ZipMemberReader;

// The directory is read into memory whole; a larger one is refused.
inline constexpr std::uint64_t kZipDirectoryLimit = 33'554'432;

struct ZipReader {
  // Held apart so that member readers borrowing it survive moves of the reader.
  std::unique_ptr<ReadSource> source;
  Ref<GCancellable> cancellable;
  // Where the directory really starts minus where the end record says it does: positive when
  // bytes (a self-extracting stub) were put in front of the archive.
  __int128 displacement = 0;
  std::vector<ArchiveMember> members;  // directory order

  // `password` is borrowed for the call only. The source is borrowed while the member is read,
  // so one member of a reader is read at a time.
  [[nodiscard]] std::expected<ZipMemberReader, ArchiveError> open_member(std::size_t index,
                                                                       const std::optional<std::string>& password);
  // The member's stored bytes, still compressed (and encrypted with their 12-byte header).
  [[nodiscard]] std::expected<std::unique_ptr<ByteReader>, ArchiveError> open_raw_member(std::size_t index);
};

// A directory that holds more than `max_members` records is refused as soon as the record
// after the last allowed one is met, before the rest is parsed.
[[nodiscard]] std::expected<ZipReader, ArchiveError> read_zip_central_directory(
    ReadSource source, Ref<GCancellable> cancellable, std::size_t max_members = 100'000);

// Without flag 0x800 the bytes are code page 437; backslashes become slashes either way.
[[nodiscard]] std::expected<std::string, ZipError> decode_entry_name(std::span<const std::uint8_t> bytes,
                                                                     std::uint16_t flags);
[[nodiscard]] std::string_view cut_at_nul(std::string_view text);
// The zip64 sizes and offset, and a Unicode path that matches the stored name's CRC-32.
[[nodiscard]] std::expected<void, ZipError> decode_extra_fields(ArchiveMember& member,
                                                                std::span<const std::uint8_t> extra,
                                                                std::uint32_t name_crc);
void assign_end_offsets(std::vector<ArchiveMember>& members, std::uint64_t directory_offset);

}  // namespace tw
