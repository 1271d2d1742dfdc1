// What the kernel says about the file system that holds a path: its mount id, its device and
// whether it is remote (a network file system or a FUSE mount), where work that must stay
// local (Git runs, size scans) is refused.
// Hook: the drives and disk tools will grow their own queries here; this is the least form.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tw {

struct MountFacts {
  std::optional<std::uint64_t> mount_id;  // when the kernel reports one
  dev_t device = 0;
  bool remote = false;
  bool overlay_folder = false;  // a folder of an overlay file system, whose device tells nothing
};

// Blocking: a statx and a statfs. None when the path cannot be read.
[[nodiscard]] std::optional<MountFacts> path_mount_facts(const char* path, bool follow_links);
// The file-system types counted as remote: network file systems and FUSE.
[[nodiscard]] bool is_remote_file_system_type(unsigned long type) noexcept;

}  // namespace tw
