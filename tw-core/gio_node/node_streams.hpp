// The byte streams of a node: a local descriptor where the node has a path, otherwise GIO.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "tw-core/base/gobject.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

template <typename T>
using NodeResult = std::expected<T, OperationError>;

[[nodiscard]] OperationError node_error_from_errno(int number);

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
