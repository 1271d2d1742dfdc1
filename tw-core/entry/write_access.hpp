// Whether a listed file may be written, answered from its statx record where the kernel's own
// check (faccessat W_OK with AT_EACCESS) is certain to give the same answer, so the lister can
// skip that call for most entries. Anything not certain is left to faccessat.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

namespace tw {

enum class WriteAnswer { Yes, No, Ask };

// What one folder and the calling thread contribute to the answer. Read once per listing, on
// the thread that lists (credentials and capabilities belong to a thread).
struct WriteAccessFacts {
  // The folder's file system checks permissions the kernel's generic way (no daemon, server or
  // file-system rule of its own), and its mount is known.
  bool generic_check = false;
  std::uint64_t mount_id = 0;
  bool read_only = false;
  uid_t fs_uid = 0;
  bool dac_override = false;
  // No active security module checks inode permissions (a "yes" from the mode bits stands) or,
  // for the second, capabilities (CAP_DAC_OVERRIDE's "yes" stands).
  bool owner_yes_stands = false;
  bool override_yes_stands = false;
  // Ids the kernel shows for owners it cannot map (their files are never derived).
  uid_t overflow_uid = 65534;
  gid_t overflow_gid = 65534;
};

// Facts of the open folder `dir` for the calling thread.
[[nodiscard]] WriteAccessFacts write_access_facts(int dir);

// The answer for one entry of that folder, from a statx made with STATX_MNT_ID and without
// following a link.
[[nodiscard]] WriteAnswer derive_write_access(const WriteAccessFacts& facts, const struct statx& sx);

}  // namespace tw
