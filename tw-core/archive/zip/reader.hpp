// Reading one ZIP member: its local header checked against the directory, decryption, the
// decoder of its method, and the CRC-32 checked at its end. Never more than the declared size.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/byte_reader.hpp"
#include "tw-core/archive/zip/directory.hpp"

namespace tw {

// Above this estimate (KiB) an LZMA member is refused before decoding.
inline constexpr std::uint64_t kLzmaMemoryLimitKib = 131'072;

class ZipMemberReader {
 public:
  ZipMemberReader(std::string path, std::unique_ptr<ByteReader> decoder, Ref<GCancellable> cancellable,
                  std::uint64_t size, std::uint32_t crc, bool encrypted);
  // 0 at the end; the CRC-32 is checked when the member ends.
  [[nodiscard]] std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> buffer);

 private:
  std::string path_;
  std::unique_ptr<ByteReader> decoder_;
  Ref<GCancellable> cancellable_;
  std::uint64_t remaining_;
  std::uint32_t expected_crc_;
  std::uint32_t crc_ = 0;
  bool encrypted_;
  bool ended_ = false;
};

// The member's local header lies at `displacement` + `header_offset`; none when outside 64 bits.
[[nodiscard]] std::optional<std::uint64_t> zip_header_position(const ZipReader& reader, const ArchiveMember& member);

// The decoder memory estimate of ZIP's LZMA form, in KiB.
[[nodiscard]] std::uint64_t lzma_memory_estimate_kib(std::uint8_t properties, std::uint32_t dictionary,
                                                     std::uint64_t size);

}  // namespace tw
