// Which file system holds a local path, asked of the kernel without GIO: its mount id, its
// device, whether it is remote (a network file system or FUSE, where work that must stay local,
// such as Git runs and size scans, is refused) and whether a folder is a merged folder of an
// overlay mount whose contents partly live in a lower layer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tw-core/drives/mount_table.hpp"

namespace tw {

struct LocationIdentity {
  std::optional<std::uint64_t> mount_id;  // when the kernel reports one
  dev_t device = 0;
  bool remote = false;   // also whenever it could not be told
  bool layered = false;  // a folder of an overlay mount that may span its layers
  friend bool operator==(const LocationIdentity&, const LocationIdentity&) = default;
};

// Blocking. A path that the mount table puts on a network file system is never stat'ed (a dead
// share would hang the call) and no call triggers an automount. None when the path cannot be
// examined at all.
[[nodiscard]] std::optional<LocationIdentity> location_identity(std::string_view path, bool follow_links);
// The same over a mount table the caller read (none: unreadable).
[[nodiscard]] std::optional<LocationIdentity> location_identity_in(const std::vector<MountRecord>* mounts,
                                                                   std::string_view path, bool follow_links);
// For a "file:" address outside `excluded` (the runtime folder, where GVfs and the document
// portal expose files that are not local); none for any other address.
[[nodiscard]] std::optional<LocationIdentity> dropped_uri_identity(std::string_view uri, std::string_view excluded,
                                                                   bool follow_links);
// The statfs magic numbers counted as remote: network file systems and FUSE.
[[nodiscard]] bool is_remote_file_system_type(unsigned long type) noexcept;

}  // namespace tw
