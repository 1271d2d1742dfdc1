#include "tw-core/entry/write_access.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/lsm.h>
#include <linux/magic.h>
#include <sys/fsuid.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tw {

namespace {

struct ModuleTrust {
  bool owner_yes = false;     // no module hooks the inode permission check
  bool override_yes = false;  // nor the capability check
};

// Modules whose hooks touch neither check: path and open rules, exec and ptrace rules, the
// lockdown. AppArmor hooks capabilities but not inode permissions. A module not named here
// (SELinux, Smack, BPF programs, one newer than this list) may deny either: keep asking.
ModuleTrust trust_of(std::string_view name) {
  for (std::string_view plain : {"capability", "yama", "loadpin", "safesetid", "lockdown", "landlock", "tomoyo",
                                 "ima", "evm", "ipe", "integrity"})
    if (name == plain) return {true, true};
  if (name == "apparmor") return {true, false};
  return {};
}

std::string_view name_of_module(std::uint64_t id) {
  switch (id) {
    case LSM_ID_CAPABILITY: return "capability";
    case LSM_ID_SELINUX: return "selinux";
    case LSM_ID_SMACK: return "smack";
    case LSM_ID_TOMOYO: return "tomoyo";
    case LSM_ID_APPARMOR: return "apparmor";
    case LSM_ID_YAMA: return "yama";
    case LSM_ID_LOADPIN: return "loadpin";
    case LSM_ID_SAFESETID: return "safesetid";
    case LSM_ID_LOCKDOWN: return "lockdown";
    case LSM_ID_BPF: return "bpf";
    case LSM_ID_LANDLOCK: return "landlock";
    case LSM_ID_IMA: return "ima";
    case LSM_ID_EVM: return "evm";
    case LSM_ID_IPE: return "ipe";
    default: return "";
  }
}

// The active modules, from the kernel's own list (6.8 and later) or securityfs; unknown when
// neither answers, which trusts nothing.
ModuleTrust read_module_trust() {
  ModuleTrust trust{true, true};
  auto add = [&](std::string_view name) {
    const ModuleTrust one = trust_of(name);
    trust.owner_yes = trust.owner_yes && one.owner_yes;
    trust.override_yes = trust.override_yes && one.override_yes;
  };
#ifdef SYS_lsm_list_modules
  std::uint64_t ids[64];
  std::uint32_t size = sizeof ids;
  const long count = syscall(SYS_lsm_list_modules, ids, &size, 0);
  if (count > 0) {
    for (long i = 0; i < count; ++i) add(name_of_module(ids[i]));
    return trust;
  }
#endif
  std::ifstream in("/sys/kernel/security/lsm");
  std::string list;
  if (!std::getline(in, list) || list.empty()) return {};
  std::stringstream names(list);
  for (std::string name; std::getline(names, name, ',');) add(name);
  return trust;
}

const ModuleTrust& module_trust() {
  static const ModuleTrust trust = read_module_trust();
  return trust;
}

template <typename Id>
Id read_overflow_id(const char* file) {
  long value = 65534;
  if (FILE* f = std::fopen(file, "r")) {
    if (std::fscanf(f, "%ld", &value) != 1) value = 65534;
    std::fclose(f);
  }
  return static_cast<Id>(value);
}

bool checks_generically(long type) {
  // ext2/3/4 share one magic. Btrfs is not here: a read-only snapshot refuses writes in its own
  // check, which statfs does not show.
  return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == TMPFS_MAGIC;
}

}  // namespace

WriteAccessFacts write_access_facts(int dir) {
  WriteAccessFacts facts;
  static const uid_t overflow_uid = read_overflow_id<uid_t>("/proc/sys/kernel/overflowuid");
  static const gid_t overflow_gid = read_overflow_id<gid_t>("/proc/sys/kernel/overflowgid");
  facts.overflow_uid = overflow_uid;
  facts.overflow_gid = overflow_gid;
  struct statfs fs{};
  struct statx sx{};
  if (fstatfs(dir, &fs) != 0 || !checks_generically(static_cast<long>(fs.f_type))) return facts;
  if (statx(dir, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || (sx.stx_mask & STATX_MNT_ID) == 0) return facts;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[2]{};
  if (syscall(SYS_capget, &header, caps) != 0) return facts;
  // An invalid id changes nothing and returns the thread's file-system uid, which AT_EACCESS
  // uses. It is the effective uid unless someone set it apart; a sandbox that refuses the call
  // answers something else too, and then nothing is derived.
  const uid_t fs_uid = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)));
  if (fs_uid != geteuid()) return facts;
  facts.fs_uid = fs_uid;
  facts.mount_id = sx.stx_mnt_id;
  facts.read_only = (fs.f_flags & ST_RDONLY) != 0;
  facts.dac_override = (caps[0].effective & (1u << CAP_DAC_OVERRIDE)) != 0;
  facts.owner_yes_stands = module_trust().owner_yes;
  facts.override_yes_stands = module_trust().override_yes;
  facts.generic_check = true;
  return facts;
}

WriteAnswer derive_write_access(const WriteAccessFacts& facts, const struct statx& sx) {
  if (!facts.generic_check) return WriteAnswer::Ask;
  // A mount point below the folder is another file system; a link is checked at its target.
  if ((sx.stx_mask & STATX_MNT_ID) == 0 || sx.stx_mnt_id != facts.mount_id) return WriteAnswer::Ask;
  if ((sx.stx_mask & (STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID)) !=
      (STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID))
    return WriteAnswer::Ask;
  // Devices answer to the device cgroup too.
  if (!S_ISREG(sx.stx_mode) && !S_ISDIR(sx.stx_mode)) return WriteAnswer::Ask;
  // An owner or group this namespace cannot map shows as the overflow id and is refused by
  // rules of its own.
  if (sx.stx_uid == facts.overflow_uid || sx.stx_gid == facts.overflow_gid) return WriteAnswer::Ask;
  if (facts.read_only) return WriteAnswer::No;
  if ((sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) == 0) return WriteAnswer::Ask;
  if ((sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0) return WriteAnswer::No;
  if (facts.dac_override) return facts.override_yes_stands ? WriteAnswer::Yes : WriteAnswer::Ask;
  // The owner class is the owner bits alone: an ACL has no say over it.
  if (sx.stx_uid == facts.fs_uid) {
    if ((sx.stx_mode & S_IWUSR) == 0) return WriteAnswer::No;
    return facts.owner_yes_stands ? WriteAnswer::Yes : WriteAnswer::Ask;
  }
  // For everyone else an ACL may decide, but never beyond the group bits (its mask) and the
  // other bits: without a write bit in either nobody else may write.
  if ((sx.stx_mode & (S_IWGRP | S_IWOTH)) == 0) return WriteAnswer::No;
  return WriteAnswer::Ask;
}

}  // namespace tw
