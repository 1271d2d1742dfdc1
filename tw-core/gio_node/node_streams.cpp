#include "tw-core/gio_node/node_streams.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tw-core/system_error/system_error.hpp"

namespace tw {

OperationError node_error_from_errno(int number) {
  return io_error_user_text(IoError::from_errno(number));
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
  if (stream_) g_output_stream_close(stream_.get(), nullptr, nullptr);
}

NodeResult<void> NodeWriter::write_all(std::span<const std::byte> data) {
  if (fd_) {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_.get(), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(node_error_from_errno(errno));
      }
      if (n == 0) return std::unexpected(node_error_from_errno(EIO));
      data = data.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }
  GError* error = nullptr;
  if (!g_output_stream_write_all(stream_.get(), data.data(), data.size(), nullptr,
                                 cancellable_.get(), &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

NodeResult<void> NodeWriter::flush() {
  if (fd_ || !stream_) return {};
  GError* error = nullptr;
  if (!g_output_stream_flush(stream_.get(), cancellable_.get(), &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

NodeResult<void> NodeWriter::finish() {
  if (fd_) {
    fd_.reset();
    return {};
  }
  if (!stream_) return {};
  Ref<GOutputStream> stream = std::move(stream_);
  GError* error = nullptr;
  if (!g_output_stream_close(stream.get(), cancellable_.get(), &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

}  // namespace tw
