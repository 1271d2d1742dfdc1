/*
 * Opens an address as a byte source with read and seek. open_location_reader normalises the
 * address, prefers a plain descriptor when there is a local path, and otherwise opens a GIO stream
 * that must be seekable. OsFileReader leaves positions to the kernel, while LocationReader works
 * out its targets from the size taken at opening and the stream's position. LocationReader also
 * checks its cancellable before reads and seeks, and is_cancellation tells such a stop from a real
 * failure.
 */
#include "tw-core/gio_node/location_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// Small enough that a cancellation is noticed between chunks of a large read.
constexpr std::size_t kMaxChunk = 65536;

IoError invalid_offset() {
  return IoError::with_text(IoErrorKind::InvalidInput, "Invalid ZIP offset.");
}

}  // namespace

// The cancellation travels as `inner` of an error of kind Other, which is where is_cancellation
// looks for it. With a null cancellable this never reports one.
std::optional<IoError> check_cancelled(GCancellable* cancellable) {
  if (!g_cancellable_is_cancelled(cancellable)) return std::nullopt;
  IoError error = IoError::of_kind(IoErrorKind::Other);
  error.inner = NodeError::cancelled();
  return error;
}

bool is_cancellation(const IoError& error) noexcept {
  // Two forms are recognised: the one made by check_cancelled, and GLib's own domain and code when
  // GIO stops in the middle of a call. If `inner` is set, it alone decides.
  if (error.inner) return error.inner->kind == NodeError::Kind::Cancelled;
  return error.gio && error.gio->first == G_IO_ERROR && error.gio->second == G_IO_ERROR_CANCELLED;
}

LocationReader::~LocationReader() {
  // Closed without the cancellable, since one already cancelled could interrupt the close.
  if (stream_) g_input_stream_close(stream_.get(), nullptr, nullptr);
}

std::expected<std::size_t, IoError> LocationReader::read(std::span<std::byte> buffer) {
  // Comes before the cancellation check, so an empty buffer gives 0 even after a cancel. Only with
  // a non-empty buffer does 0 mean the end.
  if (buffer.empty()) return 0;
  if (auto cancelled = check_cancelled(cancellable_.get())) return std::unexpected(*cancelled);
  GError* error = nullptr;
  // One call may return less than asked: a buffer of 200000 bytes gets at most 65536, so callers
  // must loop.
  const gssize n = g_input_stream_read(stream_.get(), buffer.data(),
                                       std::min(buffer.size(), kMaxChunk), cancellable_.get(),
                                       &error);
  if (n < 0) {
    IoError io = IoError::from_gerror(error);
    g_error_free(error);
    return std::unexpected(std::move(io));
  }
  return static_cast<std::size_t>(n);
}

std::expected<std::uint64_t, IoError> LocationReader::seek(SeekFrom whence, std::int64_t offset) {
  std::int64_t base = 0;
  if (whence == SeekFrom::End) {
    // Offsets are signed, so a size above the signed 64-bit maximum cannot serve as a base.
    if (size_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(invalid_offset());
    }
    base = static_cast<std::int64_t>(size_);
  } else if (whence == SeekFrom::Current) {
    base = g_seekable_tell(G_SEEKABLE(stream_.get()));
  }
  std::int64_t target = 0;
  // With size 100, -22 from the end gives 78, and -101 gives -1, which is refused. A target past
  // the end is not refused here but handed to the stream.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    return std::unexpected(invalid_offset());
  }
  if (auto cancelled = check_cancelled(cancellable_.get())) return std::unexpected(*cancelled);
  GError* error = nullptr;
  // The target is already absolute, so G_SEEK_SET is right for each `whence`.
  if (!g_seekable_seek(G_SEEKABLE(stream_.get()), target, G_SEEK_SET, cancellable_.get(),
                       &error)) {
    IoError io = IoError::from_gerror(error);
    g_error_free(error);
    return std::unexpected(std::move(io));
  }
  return static_cast<std::uint64_t>(target);
}

std::expected<std::size_t, IoError> OsFileReader::read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    // A signal that arrives before any data is no failure, so the read is tried again; other
    // errors go to the caller.
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
}

std::expected<std::uint64_t, IoError> OsFileReader::seek(SeekFrom whence, std::int64_t offset) {
  const int how = whence == SeekFrom::Start ? SEEK_SET : whence == SeekFrom::End ? SEEK_END
                                                                                 : SEEK_CUR;
  // The kernel checks the range itself. A descriptor that cannot seek, such as a pipe, fails here
  // and not at opening.
  const off_t at = ::lseek(fd_.get(), offset, how);
  if (at < 0) return std::unexpected(IoError::last_os_error());
  return static_cast<std::uint64_t>(at);
}

std::expected<ReadSource, OpenReaderFailure> open_location_reader(GCancellable* cancellable,
                                                                  std::string_view address) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ReaderCancelled{});
  auto normalised = normalise_location(address);
  if (!normalised) return std::unexpected(ReaderRefused{normalised.error()});

  // A local path needs no size query and no seekable test, and the reader made from it does not
  // watch the cancellable.
  if (auto path = local_or_fuse_path(*normalised)) {
    // Without O_NONBLOCK a named pipe would wait here for a writer.
    UniqueFd fd(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) return std::unexpected(io_error_user_text(IoError::last_os_error()));
    return ReadSource(OsFileReader(std::move(fd)));
  }

  // Catches a cancel that came since the first check, so that it is reported as ReaderCancelled
  // and not as a GIO error from the calls below.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ReaderCancelled{});
  auto file = adopt(g_file_new_for_uri(normalised->c_str()));
  GError* error = nullptr;
  auto stream = adopt(G_INPUT_STREAM(g_file_read(file.get(), cancellable, &error)));
  if (!stream) return std::unexpected(io_error_from_glib(error));
  auto info = adopt(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                      G_FILE_QUERY_INFO_NONE, cancellable, &error));
  if (!info) {
    // No LocationReader owns the stream yet, so each failure from here on closes it itself.
    g_input_stream_close(stream.get(), nullptr, nullptr);
    return std::unexpected(io_error_from_glib(error));
  }
  // Having the seekable interface is not enough: a stream can implement it and still be unable to
  // seek.
  if (!G_IS_SEEKABLE(stream.get()) || !g_seekable_can_seek(G_SEEKABLE(stream.get()))) {
    g_input_stream_close(stream.get(), nullptr, nullptr);
    return std::unexpected(ReaderNotSeekable{});
  }
  // A negative size would turn into a huge unsigned number, so anything below 1 becomes 0.
  const goffset size = g_file_info_get_size(info.get());
  return ReadSource(LocationReader(std::move(stream), share(cancellable),
                                   size < 1 ? 0 : static_cast<std::uint64_t>(size)));
}

}  // namespace tw
