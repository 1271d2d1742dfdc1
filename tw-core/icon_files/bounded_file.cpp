/*
 * Opens a regular file, remembers its size and serves exact-length reads at given offsets through
 * an owned descriptor. Reads use pread, so they share no file position and need no order.
 */
#include "tw-core/icon_files/bounded_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tw {

namespace {
BoundedFileFailure io_failure(int error) { return {BoundedFileError::Io, std::strerror(error)}; }
}  // namespace

std::expected<BoundedFile, BoundedFileFailure> BoundedFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(io_failure(errno));
  struct stat st{};
  // Asking the descriptor rather than the path means the checks and the later reads concern the
  // same file.
  if (fstat(fd, &st) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(fd);
    return std::unexpected(io_failure(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(BoundedFileFailure{BoundedFileError::NotRegular, {}});
  }
  return BoundedFile(fd, std::uint64_t(st.st_size));
}

BoundedFile::BoundedFile(BoundedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

BoundedFile& BoundedFile::operator=(BoundedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so its destructor closes nothing.
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

BoundedFile::~BoundedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::vector<std::uint8_t>, BoundedFileFailure> BoundedFile::read_exact_at(std::uint64_t offset,
                                                                                      std::size_t length) const {
  // Tested before allocating, so a huge length cannot request more memory than the file's size.
  // Comparing with size_ - offset avoids overflow in offset + length: for size 10 and offset 8,
  // length 3 exceeds the remaining 2.
  if (offset > size_ || length > size_ - offset) return std::unexpected(BoundedFileFailure{BoundedFileError::OutOfRange, {}});
  std::vector<std::uint8_t> out(length);
  if (auto done = read_exact_into(offset, out); !done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<void, BoundedFileFailure> BoundedFile::read_exact_into(std::uint64_t offset,
                                                                     std::span<std::uint8_t> out) const {
  const std::size_t length = out.size();
  if (offset > size_ || length > size_ - offset) return std::unexpected(BoundedFileFailure{BoundedFileError::OutOfRange, {}});
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd_, out.data() + done, length - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_failure(errno));
    }
    // The range fitted at opening, so an early end means the file has shrunk since.
    if (n == 0) return std::unexpected(BoundedFileFailure{BoundedFileError::Io, "failed to fill whole buffer"});
    done += std::size_t(n);
  }
  return {};
}

}  // namespace tw
