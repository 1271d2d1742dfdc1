// The process's mount table, /proc/self/mountinfo.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct MountRecord {
  std::string root;         // the mounted folder within its file system
  std::string mount_point;  // octal escapes such as \040 undone
  std::string mount_options;
  std::string fs_type;
  std::string source;
  std::string super_options;

  friend bool operator==(const MountRecord&, const MountRecord&) = default;
};

// The records in file order; a line without the mountinfo shape is skipped (and logged).
[[nodiscard]] std::expected<std::vector<MountRecord>, std::string> parse_mountinfo(
    std::string_view text);
[[nodiscard]] std::expected<std::vector<MountRecord>, std::string> read_mountinfo();

}  // namespace tw
