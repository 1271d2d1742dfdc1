// Reading outside files of any size and kind with fixed bounds: opened without blocking (a FIFO
// cannot hang the reader), checked to be a regular file through the descriptor, and read only
// by positioned reads of an exact length inside the size taken at opening.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tw {

enum class BoundedFileError { Io, NotRegular, OutOfRange };

struct BoundedFileFailure {
  BoundedFileError kind;
  std::string text;  // the system's error text for Io
};

class BoundedFile {
 public:
  // Opens read-only and non-blocking and takes the size; refuses anything but a regular file.
  [[nodiscard]] static std::expected<BoundedFile, BoundedFileFailure> open(const std::string& path);

  BoundedFile(BoundedFile&& other) noexcept;
  BoundedFile& operator=(BoundedFile&& other) noexcept;
  BoundedFile(const BoundedFile&) = delete;
  BoundedFile& operator=(const BoundedFile&) = delete;
  ~BoundedFile();

  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Exactly `length` bytes at `offset`: OutOfRange when the range leaves the size taken at
  // opening (or overflows), Io when the file ends early or a read fails.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, BoundedFileFailure> read_exact_at(std::uint64_t offset,
                                                                                         std::size_t length) const;
  // The same into `out`, exactly its size.
  [[nodiscard]] std::expected<void, BoundedFileFailure> read_exact_into(std::uint64_t offset,
                                                                        std::span<std::uint8_t> out) const;

 private:
  BoundedFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Little-endian numbers from a byte buffer; the caller has checked the range.
[[nodiscard]] inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t(b[at] | (b[at + 1] << 8));
}
[[nodiscard]] inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}

}  // namespace tw
