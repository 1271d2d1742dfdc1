// Which mount an open file lies on: the kernel's mount ID where it gives one, and the device
// numbers in any case. The Recycle Bin code uses it to find a mount's bin.
#pragma once

#include <cstdint>
#include <expected>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct MountIdentity {
  bool has_mount_id = false;
  std::uint64_t mount_id = 0;
  std::uint32_t device_major = 0;
  std::uint32_t device_minor = 0;
  friend bool operator==(const MountIdentity&, const MountIdentity&) = default;
};

// Blocking; any thread.
[[nodiscard]] std::expected<MountIdentity, NodeError> mount_identity(int fd);

namespace detail {
// The fallback without statx, also for tests.
[[nodiscard]] std::expected<MountIdentity, NodeError> mount_identity_without_statx(int fd);
}  // namespace detail

}  // namespace tw
