// A bzip2 decoder of our own, faster on one thread than libbz2: Huffman codes decoded ten bits at
// a time, and the inverse Burrows-Wheeler walk of a large block run in many pieces at once
// (eight independent chains of cache misses instead of one). Every block's CRC and each stream's
// combined CRC are checked; damage reads as "invalid bzip2 data".
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/archive/byte_reader.hpp"

namespace tw {

class Bzip2Decoder final : public ByteReader {
 public:
  // Reads `input` through a buffer of 8,192 bytes; continues across concatenated streams when
  // `multi_stream`, otherwise ends after the first one. Memory: 9 bytes per byte of the stream's
  // block size (8.1 MB at level 9, on 10 MiB of address space).
  Bzip2Decoder(std::unique_ptr<ByteReader> input, bool multi_stream);
  ~Bzip2Decoder() override;
  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override;

 private:
  enum class Status : std::uint8_t { Ok, Damaged, Truncated, Failed, NoMemory };
  struct Tables;
  // A block's bytes before the last run-length stage, and its walks' links.
  struct Block {
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();
    void* memory = nullptr;  // mapped on its own
    std::size_t mapped = 0;
    std::uint32_t capacity = 0;
    bool huge = false;
    std::uint32_t* forward = nullptr;
    std::uint32_t* backward = nullptr;
    std::uint8_t* bytes = nullptr;
    // Room for a block of `limit` bytes; false when it cannot be had.
    bool reserve(std::uint32_t limit);
    void release();
    void prefer_huge_pages();
    std::array<std::uint32_t, 256> counts{};  // of each byte value
    std::uint32_t size = 0;
    std::uint32_t origin = 0;
    std::uint32_t crc = 0;  // as stored
    bool randomised = false;
  };
  Status start_stream();
  Status read_block(Block& block, bool& found, std::uint32_t& end_crc);
  Status next_block();
  Status end_stream(std::uint32_t crc);
  Status decode_block(Block& block);
  void walk(Block& block);
  void start_output();
  Status block_given();
  std::size_t emit(std::uint8_t* out, std::size_t size);
  // Bit input.
  bool refill_slow();
  bool need(int n);
  std::uint32_t take(int n);

  std::unique_ptr<ByteReader> reader_;
  std::vector<std::uint8_t> buffer_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::optional<IoError> input_error_;
  std::uint64_t bits_ = 0;  // the next bits, first at the top
  int count_ = 0;

  bool multi_;
  enum class Phase : std::uint8_t { Header, Block, Output, Done };
  Phase phase_ = Phase::Header;
  std::optional<IoError> failure_;
  std::uint32_t block_limit_ = 0;
  std::uint32_t stream_crc_ = 0;

  std::unique_ptr<Tables> tables_;
  Block block_;
  // Giving the block out.
  std::uint32_t crc_ = 0;
  std::uint32_t pos_ = 0;
  int last_ = -1;
  int run_ = 0;
  std::uint32_t repeat_ = 0;
};

}  // namespace tw
