// A new archive file's bytes on their way to the disk: the writers hand over small pieces, which
// are gathered into 256 KiB writes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <vector>

namespace tw {

class FileOutput {
 public:
  explicit FileOutput(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }
  bool write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > kCapacity && !flush()) return false;
    if (bytes.size() >= kCapacity) return write_through(bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
  }
  bool flush() {
    const bool ok = write_through(buffer_);
    buffer_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kCapacity = 262'144;
  bool write_through(std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  int fd_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace tw
