// The process's mount table, /proc/self/mountinfo.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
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
  std::uint64_t mount_id = 0;
  std::uint32_t major = 0;  // of the device, as "major:minor" gives it
  std::uint32_t minor = 0;

  friend bool operator==(const MountRecord&, const MountRecord&) = default;
};

// What the search index needs of a mount: where it is and its file system type.
struct MountedType {
  std::string mount_point;  // escapes undone
  std::string fs_type;
  friend bool operator==(const MountedType&, const MountedType&) = default;
};

// What an escape past \377, which names no byte, becomes: kept as written, or "?" (the
// thumbnail policy's reading).
enum class WideEscape : std::uint8_t { Kept, Unknown };

// The tables' octal escapes (\040 for a space) undone.
[[nodiscard]] std::string decode_mount_escapes(std::string_view field, WideEscape wide = WideEscape::Kept);

// One mountinfo line; none when it lacks the " - " separator, five fields before it, type and
// source after it, or a plain decimal mount id and major:minor.
[[nodiscard]] std::optional<MountRecord> parse_mountinfo_line(std::string_view line,
                                                              WideEscape wide = WideEscape::Kept);

// A line of util-linux's run/mount/utab that names a mount made for a user.
struct UserMountEntry {
  std::optional<std::uint64_t> mount_id;
  std::string target;  // escapes undone
  friend bool operator==(const UserMountEntry&, const UserMountEntry&) = default;
};
// None without a TARGET or when its last OPTS does not mark a user mount.
[[nodiscard]] std::optional<UserMountEntry> parse_utab_line(std::string_view line);

// Any utab line with a TARGET, whether or not it marks a user mount: checks that must fail
// closed count every mount made outside the kernel's own table.
struct UtabLine {
  std::optional<std::uint64_t> mount_id;
  std::string target;  // escapes undone
  std::string source;  // SRC, escapes undone; empty when absent
  bool for_user = false;  // OPTS or ATTRS hold user, users, user= or uhelper= (udisks' mounts)
  friend bool operator==(const UtabLine&, const UtabLine&) = default;
};
[[nodiscard]] std::optional<UtabLine> parse_utab_entry(std::string_view line);

// An fstab line that lets ordinary users mount the place (user, users, owner, group or
// x-udisks-auth among its options), with source and mount point decoded; none for any other
// line, a comment, or a mount point that is no absolute path.
struct FstabUserLine {
  std::string source;
  std::string mount_point;
  friend bool operator==(const FstabUserLine&, const FstabUserLine&) = default;
};
[[nodiscard]] std::optional<FstabUserLine> parse_fstab_user_line(std::string_view line);

// Whether an fstab line for the mount point (written with escapes) carries the option.
[[nodiscard]] bool fstab_has_option(std::string_view fstab, std::string_view mount_point, std::string_view option);

// Both tables of the places users may mount, in file order.
struct UserMountTables {
  std::vector<FstabUserLine> fstab;
  std::vector<UtabLine> utab;
};
[[nodiscard]] UserMountTables parse_user_mount_tables(std::string_view fstab, std::string_view utab);
// A table that does not exist is empty; none when either exists but cannot be read.
[[nodiscard]] std::optional<UserMountTables> load_user_mount_tables(const std::string& fstab_path,
                                                                    const std::string& utab_path);

// The records in file order; a line without the mountinfo shape is skipped (and logged).
[[nodiscard]] std::expected<std::vector<MountRecord>, std::string> parse_mountinfo(
    std::string_view text, WideEscape wide = WideEscape::Kept);
[[nodiscard]] std::expected<std::vector<MountRecord>, std::string> read_mountinfo();
// A mountinfo file at another path (a checked system root), read whole each time; a missing or
// unreadable file gives no answer.
[[nodiscard]] std::expected<std::vector<MountRecord>, std::string> read_mountinfo_file(const std::string& path);

// The (mount point, type) of each mountinfo line in file order. A line needs only five fields
// before " - " and a type after it (no source, no number that parses); one whose type is not
// UTF-8 is left out.
[[nodiscard]] std::vector<MountedType> parse_mounted_types(std::string_view bytes);
// /proc/self/mountinfo (or the table at `path`) read afresh on every call; the errno of a failed
// read.
[[nodiscard]] std::expected<std::vector<MountedType>, int> read_mounted_types(const char* path = "/proc/self/mountinfo");
// The records of /proc/self/mountinfo (or the table at `path`) read afresh; the errno of a
// failed read.
[[nodiscard]] std::expected<std::vector<MountRecord>, int> read_mount_entries(const char* path = "/proc/self/mountinfo");

// The record of the mount that holds a local path, found as GIO's g_unix_mount_entry_for finds it
// (the path itself as a mount point, else the top folder of its parent's file system; the last
// record of a mount point wins), over the cached table instead of a fresh parse every call.
[[nodiscard]] std::optional<MountRecord> mount_holding(const std::string& path);

// The mount that holds an absolute path, by the text of the mount points alone (no link is
// followed, nothing is asked of the file system): the deepest point that is the path or one of
// its folders; of two mounts on one point the later, stacked on top, is the one in force.
[[nodiscard]] const MountRecord* mount_for_path(const std::vector<MountRecord>& mounts, std::string_view path);

// The file system a FUSE driver serves, from a mount type such as "fuse.ntfs-3g" or
// "fuseblk.exfat": "ntfs", "exfat" or "vfat"; none for any other driver or type.
[[nodiscard]] std::optional<std::string> fuse_driver_fs_type(std::string_view mount_type);
// The type behind a "fuse" that GIO reports for a local path: the driver's file system, else
// "fuseblk" or "fuse" as the mount in force there says; any other reported type as it is.
[[nodiscard]] std::optional<std::string> effective_fs_type(std::optional<std::string_view> reported,
                                                           std::optional<std::string_view> path,
                                                           const std::vector<MountRecord>& mounts);

// Network file systems and every FUSE one ("fuse", "fuse.sshfs"; not "fuseblk"): a stat there may
// wait on a server.
[[nodiscard]] bool is_network_type(std::string_view type);

// A file system type whose files live on another machine (kernel shares, GVfs's FUSE daemon).
[[nodiscard]] bool is_network_file_system(std::string_view type);
// The local folders that hold network mounts: GVfs's FUSE root, where every GIO mount has a
// folder of its own, then the mount point of each network file system, without repeats.
[[nodiscard]] std::vector<std::string> network_mount_folders(std::string_view fuse_root,
                                                             const std::vector<MountRecord>& mounts);

}  // namespace tw
