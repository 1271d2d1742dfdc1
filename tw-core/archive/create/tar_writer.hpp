// TAR records as every archive of ours is written: POSIX ustar headers with GNU long-name
// entries for paths past 100 bytes (never the prefix field, never pax records), data padded to
// whole blocks, two zero blocks at the end. The sink may be plain or a compressor.
#pragma once

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/create/archive_sink.hpp"
#include "tw-core/archive/tar.hpp"

namespace tw {

inline constexpr std::size_t kTarHeaderSize = 512;
using TarHeaderBlock = std::array<std::uint8_t, kTarHeaderSize>;

struct TarWriter {
  // A kept member's owner (TarOwner is the listing's record), carried over by a rewrite; new
  // archives name nobody.
  std::optional<TarOwner> owner;  // the next member header's; long-name entries never carry it
  ArchiveSink sink;
};

// A ustar header block: `name` already cut to at most 100 bytes, the mode as seven octal digits,
// sizes and times past the octal fields in base-256, the checksum filled in.
[[nodiscard]] TarHeaderBlock build_tar_header(std::string_view name, char typeflag, std::uint32_t mode, std::uint64_t size,
                                         std::uint64_t mtime, const TarOwner* owner);
// The checksum over the block with its own field read as spaces: six octal digits, NUL, space.
void fill_tar_checksum(TarHeaderBlock& block);
// One member's header, after a long-name entry when the path is longer than 100 bytes; the
// mode's low 12 bits are kept.
[[nodiscard]] std::expected<void, ArchiveError> write_tar_entry_header(TarWriter& writer, std::string_view path,
                                                                       char typeflag, std::uint32_t mode,
                                                                       std::uint64_t size, std::uint64_t mtime);
// A symbolic link's header, its target in the link field, after a GNU 'K' entry when the target
// is longer than 100 bytes.
[[nodiscard]] std::expected<void, ArchiveError> write_tar_link_header(TarWriter& writer, std::string_view path,
                                                                      std::string_view target, std::uint32_t mode,
                                                                      std::uint64_t mtime);
// Zero bytes up to the next whole block after `size` data bytes.
[[nodiscard]] std::expected<void, ArchiveError> pad_tar_data(TarWriter& writer, std::uint64_t size);
// Exactly `size` bytes of member data from `source` in chunks of at most 64 KiB, cancellation
// checked before each read; a source that ends early or has a byte more is SourceChanged. The
// padding follows.
[[nodiscard]] std::expected<void, ArchiveError> write_tar_member_data(TarWriter& writer, std::uint64_t size,
                                                                      const MemberFeed& source,
                                                                      GCancellable* cancellable,
                                                                      const ChunkWritten& chunk_written = {});
// The two zero blocks that end the archive.
[[nodiscard]] std::expected<void, ArchiveError> finish_tar(TarWriter& writer);

}  // namespace tw
