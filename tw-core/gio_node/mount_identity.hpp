// Which mount an item lies on: the kernel's mount ID where it gives one, and the device numbers
// in any case. Deletions use it to stay on one mount, the Recycle Bin code to find a mount's bin.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <expected>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct MountIdentity {
  bool has_mount_id = false;
  std::uint64_t mount_id = 0;
  std::uint32_t dev_major = 0;
  std::uint32_t dev_minor = 0;
  // Mount ids decide when both sides have one; the device numbers otherwise.
  [[nodiscard]] bool same_mount(const MountIdentity& other) const {
    if (has_mount_id && other.has_mount_id) return mount_id == other.mount_id;
    return dev_major == other.dev_major && dev_minor == other.dev_minor;
  }
  friend bool operator==(const MountIdentity&, const MountIdentity&) = default;
};

// Of `name` in the folder `dir` (the empty name with AT_EMPTY_PATH for `dir` itself), never
// triggering an automount. Blocking; any thread.
[[nodiscard]] std::expected<MountIdentity, NodeError> mount_identity_at(int dir, const char* name,
                                                                        int flags);
// Of the open file itself.
[[nodiscard]] std::expected<MountIdentity, NodeError> mount_identity(int fd);

namespace detail {
// The fallback without statx, also for tests.
[[nodiscard]] std::expected<MountIdentity, NodeError> mount_identity_without_statx(int dir,
                                                                                   const char* name,
                                                                                   int flags);
inline std::expected<MountIdentity, NodeError> mount_identity_without_statx(int fd) {
  return mount_identity_without_statx(fd, "", AT_EMPTY_PATH);
}
}  // namespace detail

}  // namespace tw
