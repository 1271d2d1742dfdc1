// One readable, seekable source for any address, for archive browsing and previews: the
// operating-system file when the address has a local path, otherwise a GIO stream.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tw-core/base/gobject.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

// The I/O error of a cancelled operation: kind Other, wrapping the operation error Cancelled
// (its user text "Operation cancelled.").
[[nodiscard]] std::optional<IoError> check_cancelled(GCancellable* cancellable);
// A failure that stands for a cancellation: one check_cancelled made, or GIO's own.
[[nodiscard]] bool is_cancellation(const IoError& error) noexcept;

enum class SeekFrom : std::uint8_t { Start, End, Current };

class LocationReader {
 public:
  LocationReader(Ref<GInputStream> stream, Ref<GCancellable> cancellable, std::uint64_t size)
      : stream_(std::move(stream)), cancellable_(std::move(cancellable)), size_(size) {}
  LocationReader(LocationReader&&) noexcept = default;
  LocationReader& operator=(LocationReader&&) noexcept = default;
  ~LocationReader();

  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<std::byte> buffer);
  [[nodiscard]] std::expected<std::uint64_t, IoError> seek(SeekFrom whence, std::int64_t offset);
  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }

 private:
  Ref<GInputStream> stream_;
  Ref<GCancellable> cancellable_;
  std::uint64_t size_ = 0;
};

// An operating-system file opened for reading.
class OsFileReader {
 public:
  explicit OsFileReader(UniqueFd fd) : fd_(std::move(fd)) {}
  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<std::byte> buffer);
  [[nodiscard]] std::expected<std::uint64_t, IoError> seek(SeekFrom whence, std::int64_t offset);
  [[nodiscard]] int fd() const noexcept { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// What callers read from; dropping it closes the file or stream.
class ReadSource {
 public:
  explicit ReadSource(OsFileReader file) : source_(std::move(file)) {}
  explicit ReadSource(LocationReader reader) : source_(std::move(reader)) {}
  [[nodiscard]] std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) {
    return std::visit([&](auto& s) { return s.read(buffer); }, source_);
  }
  [[nodiscard]] std::expected<std::uint64_t, IoError> seek(SeekFrom whence, std::int64_t offset) {
    return std::visit([&](auto& s) { return s.seek(whence, offset); }, source_);
  }
  [[nodiscard]] bool is_local_file() const noexcept {
    return std::holds_alternative<OsFileReader>(source_);
  }
  // The descriptor of a local file, -1 for a stream; reading it moves this source too.
  [[nodiscard]] int local_fd() const noexcept {
    const auto* file = std::get_if<OsFileReader>(&source_);
    return file == nullptr ? -1 : file->fd();
  }

 private:
  std::variant<OsFileReader, LocationReader> source_;
};

struct ReaderCancelled {
  friend bool operator==(const ReaderCancelled&, const ReaderCancelled&) = default;
};
struct ReaderRefused {
  std::string sentence;  // the normaliser's
  friend bool operator==(const ReaderRefused&, const ReaderRefused&) = default;
};
struct ReaderNotSeekable {
  friend bool operator==(const ReaderNotSeekable&, const ReaderNotSeekable&) = default;
};
using OpenReaderFailure = std::variant<ReaderCancelled, ReaderRefused, NodeError,
                                       ReaderNotSeekable>;

// Runs on the worker that will read.
[[nodiscard]] std::expected<ReadSource, OpenReaderFailure> open_location_reader(
    GCancellable* cancellable, std::string_view address);

}  // namespace tw
