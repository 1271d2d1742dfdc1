// Decoding 7z folder data: the in-memory decoding of an encoded header's one folder, and the
// members of an archive streamed out of their folder through its chain of coders.
// Hook: PPMd needs a decoder of our own; its folders are refused.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/byte_reader.hpp"
#include "tw-core/archive/seven_zip/cache.hpp"
#include "tw-core/archive/seven_zip/header.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw::seven_zip {

// The folder's whole output (`unpack_size` bytes), read from its packed bytes in `source`.
// Only a single LZMA or LZMA2 coder is accepted, as archivers write encoded headers.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ArchiveError> decode_7z_folder(
    GInputStream* source, const Folder& folder, GCancellable* cancellable);
// Invalid data and an early end are damage; everything else the I/O failure itself.
[[nodiscard]] ArchiveError archive_error_from_io(const IoError& error);
// One member's bytes; it reads the archive's file, so the members of one archive are read
// one after the other.
class MemberReader {
 public:
  MemberReader(std::unique_ptr<ByteReader> folder, std::uint64_t size, Ref<GCancellable> cancellable,
               std::optional<std::uint32_t> crc = std::nullopt)
      : folder_(std::move(folder)), left_(size), cancellable_(std::move(cancellable)), expected_crc_(crc) {}
  // The member's last bytes fail as damage instead when its CRC does not match.
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);

 private:
  std::unique_ptr<ByteReader> folder_;  // none for an empty member
  std::uint64_t left_;
  Ref<GCancellable> cancellable_;
  std::optional<std::uint32_t> expected_crc_;
  std::uint32_t crc_ = 0;
};

// Decodes the member's folder from its start up to the member (solid blocks are read through).
[[nodiscard]] std::expected<MemberReader, ArchiveError> open_7z_member(const Archive& archive, std::size_t index);

[[nodiscard]] bool crc32_differs(std::span<const std::uint8_t> bytes, std::uint32_t expected);

}  // namespace tw::seven_zip
