/*
 * Reads, writes, closes and copies file data over a local descriptor or a GIO stream, turning
 * failures of either into a NodeError. NodeReader and NodeWriter use the descriptor when they hold
 * one and the stream otherwise. A writer should end with finish(), because only that reports a
 * failed close; the destructor drops the result. copy_keeping_holes works on two bare descriptors
 * and tells its sink about each piece once it is copied or skipped.
 */
#include "tw-core/gio_node/node_streams.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

NodeError node_error_from_errno(int number) {
  return io_error_user_text(IoError::from_errno(number));
}

NodeResult<void> close_written_file(UniqueFd& fd) {
  // Ownership leaves fd before the close, so its destructor cannot close the same number again
  // after another thread was given it. An empty fd counts as success.
  const int raw = fd.release();
  if (raw < 0 || ::close(raw) == 0 || errno == EINTR) return {};
  NodeError error = node_error_from_errno(errno);
  error.sentence = translate_format(
      "The destination reported an error when the copy was closed, so its data may not have "
      "been written. {error}",
      {{"error", error.message()}});
  return std::unexpected(std::move(error));
}

NodeResult<void> write_fully(int fd, std::span<const std::byte> data,
                             std::optional<std::uint64_t> offset) {
  // The system may take fewer bytes than asked. With 100 bytes for offset 50 and 40 written, the
  // next round writes the remaining 60 at offset 90.
  while (!data.empty()) {
    const ssize_t n = offset ? ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(*offset))
                             : ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(node_error_from_errno(errno));
    }
    // No progress without an error would loop forever, so it is reported as an I/O error.
    if (n == 0) return std::unexpected(node_error_from_errno(EIO));
    data = data.subspan(static_cast<std::size_t>(n));
    if (offset) *offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

bool has_holes(int fd) {
  struct stat status{};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return false;
  // st_blocks counts units of 512 bytes whatever the file system's block size: a 1 MiB file with 8
  // blocks has 4096 bytes stored and so has holes.
  return static_cast<std::uint64_t>(status.st_blocks) * 512 <
         static_cast<std::uint64_t>(status.st_size);
}

NodeResult<std::uint64_t> copy_keeping_holes(int in, int out, bool want_bytes,
                                             GCancellable* cancellable,
                                             const CopyPieceSink& piece) {
  // Bounds one step of data, so cancellation is checked and the sink told at least once per MiB
  // copied.
  constexpr std::uint64_t kPiece = 1 << 20;
  const off_t in_start = ::lseek(in, 0, SEEK_CUR);
  const off_t out_start = ::lseek(out, 0, SEEK_CUR);
  struct stat status{};
  if (in_start < 0 || out_start < 0 || ::fstat(in, &status) != 0)
    return std::unexpected(node_error_from_errno(errno));
  off_t end = status.st_size;
  off_t at = in_start;
  bool in_kernel = !want_bytes;
  std::vector<std::byte> buffer;
  while (at < end) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
    // Where holes cannot be told apart the rest is copied as data.
    off_t data = ::lseek(in, at, SEEK_DATA);
    // ENXIO means no data follows; other failures fall through to the next line, which treats the
    // position as data.
    if (data < 0 && errno == ENXIO) data = end;  // only a hole is left
    data = data < 0 ? at : std::min(data, end);
    if (data > at) {
      if (auto told = piece({{}, static_cast<std::uint64_t>(data - at), true}); !told)
        return std::unexpected(told.error());
      at = data;
      continue;
    }
    off_t hole = ::lseek(in, at, SEEK_HOLE);
    // The limit keeps the copy within the length read at the start, even if the file has grown
    // since.
    hole = hole < 0 ? end : std::min(hole, end);
    while (at < hole) {
      if (g_cancellable_is_cancelled(cancellable))
        return std::unexpected(NodeError::cancelled());
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(hole - at), kPiece));
      // Both files may start at different offsets: from 1000 in the input and 500 in the output,
      // input position 4096 goes to 3596.
      const off_t out_at = out_start + (at - in_start);
      ssize_t n = -1;
      if (in_kernel) {
        // Explicit offsets leave the descriptors' own offsets where they were, as pread and pwrite
        // do in the other branch; the seeks at the end make up for it.
        loff_t from = at;
        loff_t to = out_at;
        n = ::copy_file_range(in, &from, out, &to, want, 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
          // The kernel cannot copy between these two files. The same range is tried again through
          // the buffer, which then serves the rest of the copy, and the sink gets bytes even
          // without want_bytes.
          in_kernel = false;
          continue;
        }
      } else {
        if (buffer.empty()) buffer.resize(kPiece);
        n = ::pread(in, buffer.data(), want, at);
        if (n > 0) {
          auto written = write_fully(out, std::span(buffer.data(), static_cast<std::size_t>(n)),
                                     static_cast<std::uint64_t>(out_at));
          if (!written) return std::unexpected(written.error());
        }
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(node_error_from_errno(errno));
      }
      if (n == 0) {
        // Lowering end stops the outer loop too, and the final length then covers only what was
        // read.
        end = at;  // the file got shorter; verification tells
        break;
      }
      const auto length = static_cast<std::uint64_t>(n);
      const std::span<const std::byte> bytes =
          in_kernel ? std::span<const std::byte>() : std::span<const std::byte>(buffer.data(), length);
      if (auto told = piece({bytes, length, false}); !told) return std::unexpected(told.error());
      at += n;
    }
  }
  // A hole at the end has no data to write: the length makes it.
  const off_t length = out_start + (at - in_start);
  // This also cuts off older content of the output beyond the copy.
  while (::ftruncate(out, length) != 0) {
    if (errno != EINTR) return std::unexpected(node_error_from_errno(errno));
  }
  // Leaves both offsets just after the copied range, as ordinary reads and writes would.
  if (::lseek(in, at, SEEK_SET) < 0 || ::lseek(out, length, SEEK_SET) < 0)
    return std::unexpected(node_error_from_errno(errno));
  return static_cast<std::uint64_t>(at - in_start);
}

NodeReader::~NodeReader() {
  if (stream_) g_input_stream_close(stream_.get(), nullptr, nullptr);
}

NodeResult<std::size_t> NodeReader::read(std::span<std::byte> buffer) {
  if (fd_) {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(node_error_from_errno(errno));
    }
  }
  GError* error = nullptr;
  const gssize n =
      g_input_stream_read(stream_.get(), buffer.data(), buffer.size(), cancellable_.get(), &error);
  if (n < 0) return std::unexpected(io_error_from_glib(error));
  return static_cast<std::size_t>(n);
}

NodeWriter::~NodeWriter() {
  // finish() takes the stream away first, so this closes one that was never finished.
  if (stream_) g_output_stream_close(stream_.get(), nullptr, nullptr);
}

NodeResult<void> NodeWriter::write_all(std::span<const std::byte> data) {
  if (fd_) return write_fully(fd_.get(), data);
  GError* error = nullptr;
  if (!g_output_stream_write_all(stream_.get(), data.data(), data.size(), nullptr,
                                 cancellable_.get(), &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

NodeResult<void> NodeWriter::flush() {
  // write_all keeps no buffer for a descriptor, so nothing is pending here; this is not an fsync.
  if (fd_ || !stream_) return {};
  GError* error = nullptr;
  if (!g_output_stream_flush(stream_.get(), cancellable_.get(), &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

NodeResult<void> NodeWriter::finish() {
  if (fd_) return close_written_file(fd_);
  if (!stream_) return {};
  // Taking the stream out first keeps the destructor from closing it again. A second finish()
  // therefore returns success, even when the first one failed.
  Ref<GOutputStream> stream = std::move(stream_);
  GError* error = nullptr;
  if (!g_output_stream_close(stream.get(), cancellable_.get(), &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

}  // namespace tw
