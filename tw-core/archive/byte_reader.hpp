// Byte readers under the archive formats: a source cut to a length, and the decoders of ZIP
// members and compressed TAR streams (deflate and gzip, bzip2, LZMA and XZ, Zstandard). Damaged
// data reads as an IoError of kind InvalidData carrying the decoder's text; a decoder that
// would need more memory than allowed reads as kind OutOfMemory.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "tw-core/gio_node/location_reader.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // 0 at the end of the data.
  [[nodiscard]] virtual std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) = 0;
};

// At most `limit` bytes of `source` from its current position; the source is borrowed.
class LimitedReader final : public ByteReader {
 public:
  LimitedReader(ReadSource& source, std::uint64_t limit) : source_(source), left_(limit) {}
  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override;

 private:
  ReadSource& source_;
  std::uint64_t left_;
};

// Raw deflate (ZIP) or gzip, the latter continuing across concatenated members.
enum class InflateForm : std::uint8_t { Raw, Gzip };
[[nodiscard]] std::unique_ptr<ByteReader> make_inflate_reader(std::unique_ptr<ByteReader> input, InflateForm form);
// Continues across concatenated bzip2 streams when `multi_stream`.
[[nodiscard]] std::unique_ptr<ByteReader> make_bzip2_reader(std::unique_ptr<ByteReader> input, bool multi_stream);
// Raw LZMA with the five properties bytes given apart, ending after `size` bytes at most.
[[nodiscard]] std::expected<std::unique_ptr<ByteReader>, IoError> make_raw_lzma_reader(
    std::unique_ptr<ByteReader> input, std::span<const std::uint8_t, 5> properties, std::uint64_t size);
[[nodiscard]] std::unique_ptr<ByteReader> make_xz_reader(std::unique_ptr<ByteReader> input);
// Frames whose window exceeds `window_limit` bytes (a power of two) are refused before they
// are decoded; skippable and concatenated frames are read through.
[[nodiscard]] std::unique_ptr<ByteReader> make_zstd_reader(std::unique_ptr<ByteReader> input,
                                                           std::uint64_t window_limit);

}  // namespace tw
