/*
 * Answers questions about local paths by asking the file system, and sorts environment variable
 * and file names. The network checks begin with statfs: a listed type settles the answer, and for
 * FUSE one check goes on to the mount table while the other stops at the type number. The cache
 * check turns a URI into a path, resolves it against the file system and compares it with the
 * cache folder by whole components. Where a network check cannot examine something, it answers
 * yes, so callers treat the place as remote.
 */
#include "tw-core/thumbnail_cache/policy.hpp"

#include <dirent.h>
#include <glib.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <cerrno>

#include "tw-core/base/gobject.hpp"
#include "tw-core/drives/mount_facts.hpp"

namespace tw {

namespace {

// FUSE is kept apart from this list because its number does not tell what serves the mount.
constexpr std::array<std::uint32_t, 7> kNetworkTypes = {0x517B,     0x6969,     0x00C36400, 0x5346414F,
                                                        0x6B414653, 0xFE534D42, 0xFF534D42};
constexpr std::uint32_t kFuseType = 0x65735546;
// The FUSE file systems that reach other machines; every other kind of FUSE mount is local here.
constexpr std::string_view kNetworkFuseTypes[] = {"fuse.s3fs",    "fuse.sshfs",     "fuse.davfs",
                                                  "fuse.rclone", "fuse.curlftpfs", "fuse.gvfsd-fuse"};

// Whether `path` lies at or below `mount`, component by component.
bool covers(std::string_view mount, std::string_view path) {
  // The root needs its own case: for "/home" the general test below would look for a slash at
  // index 1 and find "h".
  if (mount == "/") return !path.empty() && path[0] == '/';
  std::string_view trimmed = mount;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (!path.starts_with(trimmed)) return false;
  // With the mount "/c/thumbnails", the path "/c/thumbnails-old" passes the prefix test but has
  // "-" at the boundary, so it is not covered. Equal lengths are tested first, which keeps the
  // index in range.
  return path.size() == trimmed.size() || path[trimmed.size()] == '/';
}

// Empty stands for every failure of realpath, not only a missing path. The resolved buffer comes
// from malloc, hence free and not g_free.
std::string canonical_or_empty(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  free(resolved);
  return out;
}

// The folder above an absolute path and its last name, trailing slashes ignored; no name for "/".
std::pair<std::string, std::string> split_last(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path == "/") return {std::string(path), {}};
  // For "/home" the slash is at 0 and one character is kept, giving "/" and "home" rather than an
  // empty folder.
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

std::string joined(const std::string& folder, std::string_view name) {
  return (folder == "/" ? folder : folder + "/") + std::string(name);
}

// An absolute path with every link resolved; for a path that does not exist (yet), the nearest
// existing folder above it resolved and the rest added by name.
std::string resolve_path(const std::string& path) {
  // If only "/home/u" exists, "/home/u/new/a.png" recurses up to "/home/u", then "new" and "a.png"
  // are added back on the way out.
  if (std::string found = canonical_or_empty(path); !found.empty()) return found;
  auto [folder, name] = split_last(path);
  // Ends the recursion: a path that splits into itself, such as "/", has nothing above it to try.
  if (name.empty() && folder == path) return folder;
  std::string parent = resolve_path(folder);
  if (name.empty() || name == ".") return parent;
  // Applied to the resolved parent, so ".." climbs from where a link leads, not from where it
  // lies.
  if (name == "..") return split_last(parent).first;
  return joined(parent, name);
}

// The path with its folder resolved and its own name kept, so that a link is judged by where
// it lies rather than where it leads.
std::string resolve_folder_of(const std::string& path) {
  auto [folder, name] = split_last(path);
  // These are not names of an item's own, so the whole path is resolved instead.
  if (name.empty() || name == "." || name == "..") return resolve_path(path);
  return joined(resolve_path(folder), name);
}

}  // namespace

bool is_inside_thumbnail_cache(std::string_view cache_home, std::string_view uri) {
  if (cache_home.empty() || cache_home[0] != '/' ||
      cache_home.find('\0') != std::string_view::npos || uri.find('\0') != std::string_view::npos)
    return false;
  std::string owned_uri(uri);
  char* host = nullptr;
  char* local = g_filename_from_uri(owned_uri.c_str(), &host, nullptr);
  const bool remote_host = host != nullptr && g_ascii_strcasecmp(host, "localhost") != 0;
  g_free(host);
  if (local == nullptr) return false;
  std::string item(local);
  g_free(local);
  if (remote_host || item.empty() || item[0] != '/') return false;
  const std::string cache = resolve_path(std::string(cache_home) + "/thumbnails");
  // The first test keeps a link's own name and catches a link in the cache that leads out; the
  // second follows it and catches one elsewhere that leads in.
  return covers(cache, resolve_folder_of(item)) || covers(cache, resolve_path(item));
}

bool fuse_path_is_network(std::string_view mount_table, std::string_view path) {
  const auto mounts = parse_mountinfo(mount_table, WideEscape::Unknown);
  const MountRecord* mount = mounts ? mount_for_path(*mounts, path) : nullptr;
  // A table that cannot be parsed ends here too, as a null mount, and counts as network.
  return mount == nullptr || std::ranges::find(kNetworkFuseTypes, mount->fs_type) != std::end(kNetworkFuseTypes);
}

std::expected<struct statfs, int> statfs_path(std::string_view path) {
  // c_str() would end at the NUL, and statfs would then answer for a shorter path.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  const std::string owned(path);
  struct statfs info {};
  if (statfs(owned.c_str(), &info) != 0) return std::unexpected(errno);
  return info;
}

bool is_network_location(std::string_view path) {
  auto info = statfs_path(path);
  if (!info) return true;
  if (info->f_type < 0) return false;
  auto type = static_cast<std::uint32_t>(info->f_type);
  if (std::ranges::find(kNetworkTypes, type) != kNetworkTypes.end()) return true;
  if (type != kFuseType) return false;
  // Mount points are matched against the path's text, so links must be resolved first.
  char* canonical = realpath(std::string(path).c_str(), nullptr);
  if (canonical == nullptr) return true;
  std::string resolved(canonical);
  free(canonical);
  gchar* table = nullptr;
  gsize length = 0;
  // On failure no table is handed over, so there is nothing to free on this return.
  if (!g_file_get_contents("/proc/self/mountinfo", &table, &length, nullptr)) return true;
  const bool network = fuse_path_is_network(std::string_view(table, length), resolved);
  g_free(table);
  return network;
}

bool is_network_or_fuse_location(std::string_view path) {
  auto info = statfs_path(path);
  if (!info) return true;
  if (info->f_type < 0) return false;
  const auto type = static_cast<std::uint32_t>(info->f_type);
  // Decided from the type number alone, without reading the mount table.
  return is_remote_file_system_type(type) || std::ranges::find(kNetworkTypes, type) != kNetworkTypes.end();
}

bool keeps_helper_variable(std::string_view name) {
  // g_utf8_validate_len also refuses a name with a NUL inside.
  if (name.size() < 3 || !g_utf8_validate_len(name.data(), name.size(), nullptr)) return false;
  static constexpr std::array<std::string_view, 7> kKept = {
      "PATH", "LANG", "LANGUAGE", "XDG_DATA_DIRS", "LD_LIBRARY_PATH", "GDK_PIXBUF_MODULEDIR", "GDK_PIXBUF_MODULE_FILE"};
  return name.starts_with("LC_") || std::ranges::find(kKept, name) != kKept.end();
}

std::vector<std::string> thumbnailer_files(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    std::size_t dot = name.rfind('.');
    // A name whose only dot comes first, such as ".thumbnailer", is a hidden file without an
    // extension.
    if (dot == std::string_view::npos || dot == 0) continue;
    // The path is copied because the next readdir may overwrite the entry.
    if (name.substr(dot + 1) == "thumbnailer") found.push_back(folder + "/" + std::string(name));
  }
  closedir(dir);
  return found;
}

}  // namespace tw
