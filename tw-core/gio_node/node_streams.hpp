// The byte streams of a node: a local descriptor where the node has a path, otherwise GIO.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>

#include "tw-core/base/gobject.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

template <typename T>
using NodeResult = std::expected<T, NodeError>;

[[nodiscard]] NodeError node_error_from_errno(int number);

// Closes a file this program wrote and says whether the file system accepted it: network and
// FUSE file systems report a failed write-back only here, and a later fsync on another
// descriptor does not see it. An interrupted close still closed the descriptor on Linux, so
// it is never repeated.
[[nodiscard]] NodeResult<void> close_written_file(UniqueFd& fd);

// Writes every byte, at `offset` when one is given, else at the descriptor's own offset.
[[nodiscard]] NodeResult<void> write_fully(int fd, std::span<const std::byte> data,
                                           std::optional<std::uint64_t> offset = std::nullopt);

// Whether a local file has holes: fewer blocks on the device than its length needs.
[[nodiscard]] bool has_holes(int fd);

// One piece of a copy that keeps holes: `length` bytes of data (in `bytes` when the caller
// asked for them) or of a hole, which is not written.
struct CopyPiece {
  std::span<const std::byte> bytes;
  std::uint64_t length = 0;
  bool hole = false;
};
using CopyPieceSink = std::function<NodeResult<void>(const CopyPiece&)>;

// Copies the rest of `in` from its offset to `out` from its offset writing only the data, so
// holes stay holes where the destination keeps them; the copy's length is set at the end.
// The bytes pass through a buffer when `want_bytes`, otherwise the kernel moves them.
// Gives the number of bytes covered, holes included.
[[nodiscard]] NodeResult<std::uint64_t> copy_keeping_holes(int in, int out, bool want_bytes,
                                                           GCancellable* cancellable,
                                                           const CopyPieceSink& piece);

class NodeReader {
 public:
  explicit NodeReader(UniqueFd fd) : fd_(std::move(fd)) {}
  NodeReader(Ref<GInputStream> stream, Ref<GCancellable> cancellable)
      : stream_(std::move(stream)), cancellable_(std::move(cancellable)) {}
  NodeReader(NodeReader&&) noexcept = default;
  NodeReader& operator=(NodeReader&&) noexcept = default;
  ~NodeReader();

  // 0 at the end; a read interrupted by a signal is repeated.
  [[nodiscard]] NodeResult<std::size_t> read(std::span<std::byte> buffer);
  [[nodiscard]] int fd() const noexcept { return fd_.get(); }

 private:
  UniqueFd fd_;
  Ref<GInputStream> stream_;
  Ref<GCancellable> cancellable_;
};

class NodeWriter {
 public:
  explicit NodeWriter(UniqueFd fd) : fd_(std::move(fd)) {}
  NodeWriter(Ref<GOutputStream> stream, Ref<GCancellable> cancellable)
      : stream_(std::move(stream)), cancellable_(std::move(cancellable)) {}
  NodeWriter(NodeWriter&&) noexcept = default;
  NodeWriter& operator=(NodeWriter&&) noexcept = default;
  ~NodeWriter();

  [[nodiscard]] NodeResult<void> write_all(std::span<const std::byte> data);
  [[nodiscard]] NodeResult<void> flush();
  // Closes the file; for a GIO stream a failing close is the copy's failure.
  [[nodiscard]] NodeResult<void> finish();
  [[nodiscard]] int fd() const noexcept { return fd_.get(); }

 private:
  UniqueFd fd_;
  Ref<GOutputStream> stream_;
  Ref<GCancellable> cancellable_;
};

}  // namespace tw
