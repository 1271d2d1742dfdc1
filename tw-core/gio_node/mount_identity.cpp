/*
 * Finds the mount and device numbers of an item with statx, or with fstatat where statx cannot be
 * used. Both lookups run through mount_identity_at; the first ENOSYS or EPERM sets a process-wide
 * flag that sends later calls straight to the fallback. Failures return as a NodeError made from
 * errno.
 */
#include "tw-core/gio_node/mount_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// Learned once: a kernel or sandbox without statx keeps the fallback for good.
std::atomic<bool> g_statx_missing{false};

NodeError errno_error(int number) { return io_error_user_text(IoError::from_errno(number)); }

}  // namespace

namespace detail {
std::expected<MountIdentity, NodeError> mount_identity_without_statx(int dir, const char* name,
                                                                     int flags) {
  struct stat st {};
  if (::fstatat(dir, name, &st, flags | AT_NO_AUTOMOUNT) != 0)
    return std::unexpected(errno_error(errno));
  // has_mount_id stays false here, so same_mount compares the device numbers.
  MountIdentity id;
  id.dev_major = major(st.st_dev);
  id.dev_minor = minor(st.st_dev);
  return id;
}
}  // namespace detail

std::expected<MountIdentity, NodeError> mount_identity_at(int dir, const char* name, int flags) {
  if (!g_statx_missing.load(std::memory_order_relaxed)) {
    struct statx stx {};
    if (::statx(dir, name, flags | AT_NO_AUTOMOUNT, STATX_MNT_ID, &stx) == 0) {
      MountIdentity id;
      // The kernel marks in stx_mask which fields it filled; without this bit mount_id must not
      // decide a comparison.
      id.has_mount_id = (stx.stx_mask & STATX_MNT_ID) != 0;
      id.mount_id = stx.stx_mnt_id;
      id.dev_major = stx.stx_dev_major;
      id.dev_minor = stx.stx_dev_minor;
      return id;
    }
    const int err = errno;
    // Other errors, such as ENOENT, concern the item itself, so they are returned and leave the
    // flag alone.
    if (err != ENOSYS && err != EPERM) return std::unexpected(errno_error(err));
    g_statx_missing.store(true, std::memory_order_relaxed);
  }
  return detail::mount_identity_without_statx(dir, name, flags);
}

std::expected<MountIdentity, NodeError> mount_identity(int fd) {
  return mount_identity_at(fd, "", AT_EMPTY_PATH);
}

}  // namespace tw
