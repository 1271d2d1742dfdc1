#include "tw-core/drives/mount_facts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace tw {

bool is_remote_file_system_type(unsigned long type) noexcept {
  switch (type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x65735543:  // FUSE control
    case 0x5346414F:  // AFS
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x73757245:  // Coda
    case 0x564C:      // NCP
      return true;
    default:
      return false;
  }
}

std::optional<MountFacts> path_mount_facts(const char* path, bool follow_links) {
  struct statx sx {};
  const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  if (statx(AT_FDCWD, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0)
    return std::nullopt;
  MountFacts facts;
  facts.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  if ((sx.stx_mask & STATX_MNT_ID) != 0) facts.mount_id = sx.stx_mnt_id;
  // A link itself lives where its folder does; statfs always follows, so ask about the path
  // only when following.
  struct statfs fs {};
  if (follow_links || !S_ISLNK(sx.stx_mode)) {
    if (statfs(path, &fs) != 0) return std::nullopt;
    facts.remote = is_remote_file_system_type(static_cast<unsigned long>(fs.f_type));
    facts.overlay_folder = static_cast<unsigned long>(fs.f_type) == 0x794C7630 && S_ISDIR(sx.stx_mode);
  }
  return facts;
}

}  // namespace tw
