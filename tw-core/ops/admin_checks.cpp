/*
 * Turns the address of a folder or item into an administrator URI with the links on its way
 * resolved, or into an error worded for the user. Each check extracts the local path, loads the
 * mount tables into one context, walks from "/" testing every folder it enters, and then looks at
 * what is or may be mounted below the result. The context is only read once loaded, so all folders
 * of one check are judged against the same tables, while device links and sysfs are read as
 * needed. Errors name the path being resolved, not the folder on the way that failed.
 */
#include "tw-core/ops/admin_checks.hpp"
#include "tw-core/ops/admin_service.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <filesystem>
#include <set>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw {

namespace {

// File names may hold bytes that are not UTF-8, which are replaced here for messages only; file
// calls keep the original path.
std::string display(std::string_view path) {
  const std::string copy(path);
  gchar* valid = g_utf8_make_valid(copy.c_str(), static_cast<gssize>(copy.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one. The parts are views
// into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

// Compares whole options, so "acl" is not found in "rw,noacl".
bool has_option(std::string_view options, std::string_view word) {
  for (auto option : split(options, ',')) {
    if (option == word) return true;
  }
  return false;
}

// The canonical device path of a mount source such as /dev/sdb1, UUID=... or LABEL=...
std::optional<std::string> source_device(std::string_view source) {
  std::string path;
  if (source.starts_with("UUID=")) {
    path = "/dev/disk/by-uuid/" + std::string(source.substr(5));
  } else if (source.starts_with("LABEL=")) {
    path = "/dev/disk/by-label/" + std::string(source.substr(6));
  } else if (source.starts_with("PARTUUID=")) {
    path = "/dev/disk/by-partuuid/" + std::string(source.substr(9));
  } else if (source.starts_with("/dev/")) {
    path = std::string(source);
  } else {
    return std::nullopt;
  }
  char resolved[PATH_MAX];
  // The by-uuid and by-label entries are links, so resolving them lets "UUID=..." and "/dev/sdb1"
  // compare equal as text. A device that is not present keeps its unresolved path and can still
  // match the same spelling.
  if (::realpath(path.c_str(), resolved) != nullptr) return std::string(resolved);
  return path;
}

// "/usr//lib/" gives "usr" and "lib", and "/" gives nothing, so the number of parts is the depth
// of the path. "." and ".." are kept for the walk to handle.
std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> parts;
  for (auto part : split(path, '/')) {
    if (!part.empty()) parts.emplace_back(part);
  }
  return parts;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The parent of "/" is "/" itself, so ".." cannot climb above the root.
std::string parent_folder(const std::string& folder) {
  const auto at = folder.rfind('/');
  if (at == 0 || at == std::string::npos) return "/";
  return folder.substr(0, at);
}

// The mount that holds a path: the deepest mount point, the last listed among equals.
const MountRecord* mount_of(const AdminMountContext& context, std::string_view path) {
  const MountRecord* best = nullptr;
  std::size_t best_depth = 0;
  for (const auto& mount : context.mounts) {
    if (!path_is_within(mount.mount_point, path)) continue;
    const std::size_t depth = path_components(mount.mount_point).size();
    // Two mount points of equal depth that both hold the path are the same place, where the later
    // mount covers the earlier. With "/", "/usr" and "/usr" again, "/usr/lib" has depths 0, 1 and
    // 1, and the second "/usr" wins.
    if (best == nullptr || depth >= best_depth) {
      best = &mount;
      best_depth = depth;
    }
  }
  return best;
}

}  // namespace

std::vector<std::string> UserMountTable::paths() const {
  std::vector<std::string> all;
  for (const auto& [source, places] : groups) all.insert(all.end(), places.begin(), places.end());
  return all;
}

// Compares text only: links and ".." are not resolved. Trailing separators are dropped first,
// except from a lone "/", and a path contains itself.
bool path_is_within(std::string_view ancestor, std::string_view path) {
  while (ancestor.size() > 1 && ancestor.ends_with('/')) ancestor.remove_suffix(1);
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (ancestor == "/") return path.starts_with('/');
  if (path == ancestor) return true;
  return path.size() > ancestor.size() && path.starts_with(ancestor) &&
         path[ancestor.size()] == '/';
}

AdminResult<std::string> admin_refusal_message(std::string_view file_address) {
  const auto not_here = [&] {
    return std::unexpected(NodeError::failed(translate_format(
        "{uri} is not on this computer, so it can't be changed as administrator.",
        {{"uri", file_address}})));
  };
  if (file_address.size() < 5 || !file_address.starts_with("file:")) return not_here();
  const std::string address(file_address);
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(address.c_str(), &host, nullptr);
  // Another host's file is not the local file of the same path.
  const bool elsewhere = host != nullptr && *host != '\0' && std::string_view(host) != "localhost";
  // The host has been compared by now, so it can go before either way out; g_free accepts null.
  g_free(host);
  if (path == nullptr || elsewhere || path[0] != '/') {
    g_free(path);
    return not_here();
  }
  std::string text(path);
  g_free(path);
  return text;
}

// For places and devices that users can mount, and for a mount below the target that does not
// pass.
NodeError removable_path_note(const std::string& path) {
  return NodeError::failed(translate_format(
      "{path} is on a removable drive or in a place where other users can mount drives, so "
      "items there can't be safely changed as administrator.",
      {{"path", display(path)}}));
}

// For folders that fail on ownership, mode or file system, and also whenever a fact cannot be
// established, such as a failed lstat or an unreadable mount table.
NodeError shared_path_note(const std::string& path) {
  return NodeError::failed(translate_format(
      "Other users can change {path}, or it is on a drive whose permissions can't be checked, "
      "so items there can't be safely changed as administrator.",
      {{"path", display(path)}}));
}

namespace {

// Groups by the exact text of the source, so one drive written as "UUID=..." and as "/dev/sdb1"
// makes two groups. btrfs_subvolume_info brings them together by resolving both.
UserMountTable group_user_mounts(UserMountTables tables) {
  UserMountTable table;
  const auto add = [&](std::string source, std::string place) {
    for (auto& [group_source, places] : table.groups) {
      if (group_source == source) {
        places.push_back(std::move(place));
        return;
      }
    }
    table.groups.push_back({std::move(source), {std::move(place)}});
  };
  for (FstabUserLine& line : tables.fstab) add(std::move(line.source), std::move(line.mount_point));
  // Mounts made for users (by udisks or with a user option) are listed in utab.
  for (UtabLine& line : tables.utab)
    if (line.for_user) add(std::move(line.source), std::move(line.target));
  return table;
}

}  // namespace

UserMountTable parse_user_mounts(std::string_view fstab, std::string_view utab) {
  return group_user_mounts(parse_user_mount_tables(fstab, utab));
}

// Tells whether the mount's device is one that users may mount somewhere, even if this mount lies
// elsewhere. If "/dev/sdb1" is mounted at /srv and a user line names its UUID, the answer for /srv
// is true.
bool btrfs_subvolume_info(const UserMountTable& table, const MountRecord& mount,
                          const AdminMountSources& sources) {
  std::set<std::string> devices;
  if (auto device = source_device(mount.source)) devices.insert(*device);
  if (mount.fs_type == "btrfs") {
    // Every member device of the btrfs file system that holds one of the devices above.
    std::error_code ec;
    // The mount table names a single device of a file system that may span several. If it names
    // sda while the user line names sdb of the same btrfs, only the member lists in sysfs connect
    // them. The error codes make a missing folder count as empty.
    for (const auto& fs_dir : std::filesystem::directory_iterator(sources.sys + "/fs/btrfs", ec)) {
      std::set<std::string> members;
      std::error_code member_ec;
      for (const auto& member :
           std::filesystem::directory_iterator(fs_dir.path() / "devices", member_ec)) {
        members.insert("/dev/" + member.path().filename().string());
      }
      bool ours = false;
      for (const auto& m : members) ours = ours || devices.contains(m);
      if (ours) devices.insert(members.begin(), members.end());
    }
  }
  // Sources such as "tmpfs" or "overlay" name no device, so there is nothing to compare.
  if (devices.empty()) return false;
  for (const auto& [source, places] : table.groups) {
    if (auto device = source_device(source); device && devices.contains(*device)) return true;
  }
  return false;
}

AdminResult<AdminMountContext> path_safety_note(const std::string& path,
                                                const AdminMountSources& sources) {
  // Inside a Flatpak sandbox the mount table describes the sandbox and not the host, so no verdict
  // can be based on it.
  if (::access(sources.flatpak_info.c_str(), F_OK) == 0) {
    return std::unexpected(shared_path_note(path));
  }
  auto mounts = read_mountinfo_file(sources.mountinfo);
  // An empty table counts as a failure too, as no folder could be matched to its mount.
  if (!mounts || mounts->empty()) return std::unexpected(shared_path_note(path));
  AdminMountContext context;
  context.mounts = std::move(*mounts);
  // A missing table lists nothing; one that exists but cannot be read fails closed.
  auto tables = load_user_mount_tables(sources.fstab, sources.utab);
  if (!tables) return std::unexpected(shared_path_note(path));
  context.user_mounts = group_user_mounts(std::move(*tables));
  return context;
}

bool is_safe_admin_mount(const MountRecord& mount) {
  static constexpr std::array<std::string_view, 11> kTrusted = {
      "ext2", "ext3", "ext4", "xfs", "jfs", "f2fs", "btrfs", "bcachefs", "tmpfs", "ramfs",
      "overlay"};
  bool type_ok = std::ranges::contains(kTrusted, mount.fs_type);
  // The folder check reads only mode bits. With POSIX ACLs the group bits show the ACL mask, so a
  // cleared group write bit also rules out write access for named users; hence zfs passes only
  // with one of these options, in either option list.
  if (mount.fs_type == "zfs") {
    type_ok = has_option(mount.mount_options, "posixacl") ||
              has_option(mount.mount_options, "noacl") ||
              has_option(mount.super_options, "posixacl") ||
              has_option(mount.super_options, "noacl");
  }
  if (!type_ok) return false;
  if (path_is_within("/media", mount.mount_point) ||
      path_is_within("/run/media", mount.mount_point)) {
    return false;
  }
  // The contents of a loop device come from a backing file, whose own permissions are not examined
  // here.
  return !mount.source.starts_with("/dev/loop");
}

std::optional<std::string> user_mount_containing(const UserMountTable& table,
                                                 std::string_view path) {
  for (const auto& place : table.paths()) {
    if (path_is_within(place, path)) return place;
  }
  return std::nullopt;
}

AdminResult<void> admin_folder_is_safe(const AdminMountContext& context, const std::string& folder,
                                       const std::string& named_path,
                                       const AdminMountSources& sources) {
  struct stat st{};
  // lstat does not follow a link, so a link given as the folder fails the directory test below.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(shared_path_note(named_path));
  // The sticky bit makes no difference: mode 1777 is refused and 0755 passes. 0775 is refused
  // whatever the group is.
  if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(shared_path_note(named_path));
  }
  const MountRecord* mount = mount_of(context, folder);
  if (mount == nullptr || !is_safe_admin_mount(*mount)) {
    return std::unexpected(shared_path_note(named_path));
  }
  if (btrfs_subvolume_info(context.user_mounts, *mount, sources) ||
      user_mount_containing(context.user_mounts, folder)) {
    return std::unexpected(removable_path_note(named_path));
  }
  return {};
}

AdminResult<std::string> resolve_admin_target_folder(const AdminMountContext& context,
                                                     const std::string& path,
                                                     const AdminMountSources& sources) {
  // The loop tests only the folders it steps into, so the root needs its own test; for the path
  // "/" it is the only one.
  if (auto root = admin_folder_is_safe(context, "/", path, sources); !root) {
    return std::unexpected(root.error());
  }
  std::deque<std::string> queue;
  for (auto& part : path_components(path)) queue.push_back(std::move(part));
  std::string current = "/";
  int links = 0;
  while (!queue.empty()) {
    const std::string name = std::move(queue.front());
    queue.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // `current` holds no links, so its textual parent is its real parent, and that folder was
      // tested on the way down.
      current = parent_folder(current);
      continue;
    }
    const std::string next = join(current, name);
    struct stat st{};
    if (::lstat(next.c_str(), &st) != 0) return std::unexpected(shared_path_note(path));
    if (S_ISLNK(st.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
      // readlink cuts a long target without an error, so a completely filled buffer is treated as
      // a truncated one.
      if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
        return std::unexpected(shared_path_note(path));
      }
      target.resize(static_cast<std::size_t>(n));
      // Counted over the whole walk, so links that point at each other end at the forty-first.
      if (++links > 40) return std::unexpected(shared_path_note(path));
      // A relative target goes on from the folder that holds the link, which `current` still is.
      if (target.starts_with('/')) current = "/";
      auto parts = path_components(target);
      // The target's parts go before the rest of the path. At "/srv", a link to "../mnt/x" queues
      // "..", "mnt" and "x", and the walk goes through "/" and "/mnt" to "/mnt/x", testing the
      // last two.
      queue.insert(queue.begin(), parts.begin(), parts.end());
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (auto safe = admin_folder_is_safe(context, next, path, sources); !safe) {
        return std::unexpected(safe.error());
      }
      current = next;
      continue;
    }
    return std::unexpected(NodeError::failed(translate_format(
        "{path} is not a folder, so items can't be copied there as administrator.",
        {{"path", display(path)}})));
  }
  // An operation on the folder may reach into mounts below it, which the walk never visited. With
  // the target "/", a "proc" mount at "/proc" is enough to refuse.
  for (const auto& mount : context.mounts) {
    if (mount.mount_point == current || !path_is_within(current, mount.mount_point)) continue;
    if (!is_safe_admin_mount(mount) ||
        btrfs_subvolume_info(context.user_mounts, mount, sources)) {
      return std::unexpected(removable_path_note(path));
    }
  }
  // These places count even while nothing is mounted there: a user line for "/srv/usb" refuses
  // "/srv" as well.
  for (const auto& place : context.user_mounts.paths()) {
    if (path_is_within(current, place)) return std::unexpected(removable_path_note(path));
  }
  return current;
}

namespace {

AdminResult<std::string> local_admin_path(std::string_view address) {
  // Asked before the address is looked at, so a missing back end is reported for any address.
  if (!admin_backend_available()) {
    return std::unexpected(NodeError{
        NodeError::Kind::NotSupported,
        translate("Administrator access is not available. Install your distribution's GVfs "
                  "administrator backend to change this folder as administrator.")});
  }
  return admin_refusal_message(admin_uri_as_file_uri(address));
}

// Loads the mount context anew for each check, so mounts that changed since the last one are seen.
AdminResult<std::string> checked_folder(const std::string& path,
                                        const AdminMountSources& sources) {
  auto context = path_safety_note(path, sources);
  if (!context) return std::unexpected(context.error());
  return resolve_admin_target_folder(*context, path, sources);
}

}  // namespace

AdminResult<std::string> check_admin_folder(std::string_view address,
                                            const AdminMountSources& sources) {
  auto path = local_admin_path(address);
  if (!path) return std::unexpected(path.error());
  auto resolved = checked_folder(*path, sources);
  if (!resolved) return std::unexpected(resolved.error());
  return admin_uri_for_path(*resolved);
}

void install_admin_merge_check() {
  // Passes on only the verdict; the callback in install_admin_roads also returns the resolved URI.
  set_admin_merge_check([](const std::string& uri) -> NodeResult<void> {
    if (auto checked = check_admin_folder(uri); !checked) return std::unexpected(checked.error());
    return {};
  });
}

void install_admin_roads() {
  install_admin_merge_check();
  set_admin_roads(system_admin_service(),
                  [](const std::string& uri) -> NodeResult<std::string> { return check_admin_folder(uri); });
}

// Only the parent folder is resolved and tested. The last name is put back as given, so an item
// that is itself a link stays that link, and an item that does not exist is not refused here.
AdminResult<std::string> check_admin_item(std::string_view address,
                                          const AdminMountSources& sources) {
  auto path = local_admin_path(address);
  if (!path) return std::unexpected(path.error());
  std::string clean = *path;
  while (clean.size() > 1 && clean.ends_with('/')) clean.pop_back();
  const auto slash = clean.rfind('/');
  const std::string name = slash == std::string::npos ? clean : clean.substr(slash + 1);
  // ".." as the last name would lead out of the parent that is about to be checked.
  if (clean == "/" || slash == std::string::npos || name.empty() || name == "..") {
    return std::unexpected(NodeError::failed(
        translate("Filesystem roots cannot be copied, moved or trashed as items.")));
  }
  // For "/etc" the only separator is at 0, and cutting there would leave an empty parent.
  const std::string parent = slash == 0 ? "/" : clean.substr(0, slash);
  auto resolved = checked_folder(parent, sources);
  if (!resolved) return std::unexpected(resolved.error());
  return admin_uri_for_path(join(*resolved, name));
}

}  // namespace tw
