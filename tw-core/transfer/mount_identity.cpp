/*
 * Asks the kernel for mount ID and device numbers with statx, and goes over to fstatat once statx
 * proves unavailable.
 */
#include "tw-core/transfer/mount_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// Learned once: a kernel or sandbox without statx keeps the fallback for good.
std::atomic<bool> g_statx_missing{false};

NodeError errno_error(int number) {
  return io_error_user_text(IoError::from_errno(number));
}

}  // namespace

namespace detail {
std::expected<MountIdentity, NodeError> mount_identity_without_statx(int fd) {
  struct stat st {};
  if (::fstatat(fd, "", &st, AT_EMPTY_PATH | AT_NO_AUTOMOUNT) != 0)
    return std::unexpected(errno_error(errno));
  const auto dev = static_cast<std::uint64_t>(st.st_dev);
  MountIdentity id;
  // Undoes glibc's packing of the device number: 0x10302 gives major 0x103 and minor 2.
  id.device_major = static_cast<std::uint32_t>(((dev >> 8) & 0xfff) | ((dev >> 32) & ~0xfffULL));
  id.device_minor = static_cast<std::uint32_t>((dev & 0xff) | ((dev >> 12) & ~0xffULL));
  return id;
}
}  // namespace detail

std::expected<MountIdentity, NodeError> mount_identity(int fd) {
  if (!g_statx_missing.load(std::memory_order_relaxed)) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_MNT_ID, &stx) == 0) {
      MountIdentity id;
      // The kernel sets this bit only when it filled in the mount ID; without it mount_id means
      // nothing.
      id.has_mount_id = (stx.stx_mask & STATX_MNT_ID) != 0;
      id.mount_id = stx.stx_mnt_id;
      id.device_major = stx.stx_dev_major;
      id.device_minor = stx.stx_dev_minor;
      return id;
    }
    const int err = errno;
    // Other errors concern this descriptor, so they are returned and the flag stays clear. Relaxed
    // order is enough for the flag, as no other data depends on it.
    if (err != ENOSYS && err != EPERM) return std::unexpected(errno_error(err));
    g_statx_missing.store(true, std::memory_order_relaxed);
  }
  return detail::mount_identity_without_statx(fd);
}

}  // namespace tw
