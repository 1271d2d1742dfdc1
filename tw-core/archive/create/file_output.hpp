// A new archive file's bytes on their way to the disk: the writers hand over small pieces, which
// are gathered into 256 KiB writes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tw {

// Gathers pieces into 256 KiB writes handed to `Through`, a callable taking a span that says
// whether all of it was written.
template <typename Through>
class GatheringOutput {
 public:
  explicit GatheringOutput(Through through) : through_(std::move(through)) { buffer_.reserve(kCapacity); }
  bool write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > kCapacity && !flush()) return false;
    if (bytes.size() >= kCapacity) return through_(bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
  }
  bool flush() {
    const bool ok = through_(std::span<const std::uint8_t>(buffer_));
    buffer_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kCapacity = 262'144;
  Through through_;
  std::vector<std::uint8_t> buffer_;
};

// Plain write(2) calls on an open file; errno says why one failed.
struct FdWrites {
  int fd;
  bool operator()(std::span<const std::uint8_t> bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

class FileOutput : public GatheringOutput<FdWrites> {
 public:
  explicit FileOutput(int fd) : GatheringOutput<FdWrites>(FdWrites{fd}) {}
};

}  // namespace tw
