/*
 * Finds out which file system holds a path and whether it is remote or a layered overlay folder.
 * location_identity_in tries the cheapest source first: the mount table by path, then statx for
 * device and mount id, then the table again by that id, and at last the statfs magic number.
 * location_identity supplies a freshly read table, and dropped_uri_identity turns a file address
 * into a path before calling it. Where remoteness or layering stays unclear, the answer leans
 * towards true.
 */
#include "tw-core/drives/mount_facts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <glib.h>

#include <cerrno>
#include <string>

namespace tw {
namespace {

constexpr unsigned long kOverlayMagic = 0x794C7630;

// Component by component: "/a/b" holds "/a/b/c" and itself, not "/a/bc".
std::optional<std::string_view> relative_to(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // The root needs its own branch: the general test below expects a slash right after the folder's
  // text, which "/a" does not have after "/".
  if (folder == "/") {
    if (!path.starts_with('/')) return std::nullopt;
    while (path.starts_with('/')) path.remove_prefix(1);
    return path;
  }
  // An empty result still means a match, so callers must test whether there is a value, not
  // whether it is empty.
  if (path == folder) return std::string_view();
  if (!path.starts_with(folder) || path.size() <= folder.size() || path[folder.size()] != '/') return std::nullopt;
  path.remove_prefix(folder.size());
  while (path.starts_with('/')) path.remove_prefix(1);
  return path;
}

std::vector<std::string> lower_layers(std::string_view options) {
  std::vector<std::string> layers;
  for (std::size_t start = 0; start <= options.size();) {
    std::size_t end = options.find(',', start);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view option = options.substr(start, end - start);
    start = end + 1;
    // This form names a single layer per option, so a colon in it belongs to the path and nothing
    // is split.
    if (option.starts_with("lowerdir+=") && option.size() >= 10) {
      layers.push_back(decode_mount_escapes(option.substr(10)));
    } else if (option.starts_with("lowerdir=")) {
      // A list split at ":", where "\:" is a colon of the name.
      std::string piece;
      const std::string_view list = option.substr(9);
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '\\' && i + 1 < list.size()) {
          // Only "\:" loses its backslash. Other pairs keep it, so an octal escape such as "\040"
          // reaches decode_mount_escapes whole.
          if (list[i + 1] != ':') piece.push_back('\\');
          piece.push_back(list[++i]);
        } else if (list[i] == ':') {
          // Empty pieces are dropped, so "/a::/b" gives just "/a" and "/b".
          if (!piece.empty()) layers.push_back(decode_mount_escapes(piece));
          piece.clear();
        } else {
          piece.push_back(list[i]);
        }
      }
      if (!piece.empty()) layers.push_back(decode_mount_escapes(piece));
    }
  }
  return layers;
}

// Whether a folder of an overlay mount may hold files of a lower layer.
bool overlay_folder_is_layered(const MountRecord& mount, std::string_view path) {
  for (std::size_t start = 0; start <= mount.super_options.size();) {
    std::size_t end = mount.super_options.find(',', start);
    if (end == std::string::npos) end = mount.super_options.size();
    // With this option overlayfs can rename a merged folder, which otherwise fails with EXDEV; the
    // layers are then not looked at.
    if (std::string_view(mount.super_options).substr(start, end - start) == "redirect_dir=on") return false;
    start = end + 1;
  }
  const auto relative = relative_to(path, mount.mount_point);
  if (!relative) return true;
  const std::vector<std::string> layers = lower_layers(mount.super_options);
  if (layers.empty()) return true;
  // The mount may show only a subfolder of the overlay, and the layers are searched below that
  // same subfolder. Layer "/low", root "/srv" and relative path "a" give "/low/srv/a".
  std::string root = mount.root;
  while (root.starts_with('/')) root.erase(0, 1);
  for (const std::string& layer : layers) {
    std::string inside = layer;
    if (!root.empty()) inside += "/" + root;
    if (!relative->empty()) inside += "/" + std::string(*relative);
    struct stat st{};
    if (::fstatat(AT_FDCWD, inside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    // Only a plain "does not exist" rules a layer out. Other errors, such as a denied access,
    // leave the question open and count as layered.
    if (errno != ENOENT) return true;
  }
  return false;
}

}  // namespace

bool is_remote_file_system_type(unsigned long type) noexcept {
  switch (type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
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

std::optional<LocationIdentity> location_identity_in(const std::vector<MountRecord>* mounts, std::string_view path,
                                                     bool follow_links) {
  // The system calls stop at a NUL byte and would examine a shorter, different path.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string owned(path);
  // Only an absolute UTF-8 path is matched against the table by its text; other paths go straight
  // to statx.
  const bool text_path = g_utf8_validate_len(path.data(), path.size(), nullptr) && path.starts_with('/');
  if (mounts != nullptr && text_path) {
    // A dead share would hang a stat: what the table shows as remote is remote without one.
    if (const MountRecord* mount = mount_for_path(*mounts, path); mount != nullptr && is_network_type(mount->fs_type))
      return LocationIdentity{std::nullopt, 0, true, false};
  }
  const int flags = AT_NO_AUTOMOUNT | (follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
  LocationIdentity identity;
  bool folder = false;
  struct statx sx{};
  if (::statx(AT_FDCWD, owned.c_str(), flags, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &sx) == 0) {
    identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // The mask tells whether the kernel filled in the mount id; older kernels leave it out, and
    // the field must not be used then.
    if ((sx.stx_mask & STATX_MNT_ID) != 0) identity.mount_id = sx.stx_mnt_id;
    folder = S_ISDIR(sx.stx_mode);
  } else {
    // ENOSYS comes from a kernel without statx and EPERM can come from a sandbox filter, so the
    // older call gets a try. Other errors, such as a missing file, are final.
    if (errno != ENOSYS && errno != EPERM) return std::nullopt;
    struct stat st{};
    if (::fstatat(AT_FDCWD, owned.c_str(), &st, flags) != 0) return std::nullopt;
    identity.device = st.st_dev;
    folder = S_ISDIR(st.st_mode);
  }
  if (identity.mount_id && mounts != nullptr) {
    // An id that is not in the table, for instance from a mount made after the table was read,
    // falls through to statfs below.
    for (const MountRecord& mount : *mounts) {
      if (mount.mount_id != *identity.mount_id) continue;
      identity.layered = folder && mount.fs_type == "overlay" && overlay_folder_is_layered(mount, path);
      identity.remote = is_network_type(mount.fs_type);
      return identity;
    }
  }
  // No table to go by: the file system's magic number. Without following, ask about the folder
  // that holds the last name, as statfs itself follows links.
  struct statfs fs{};
  bool asked = false;
  if (follow_links) {
    asked = ::statfs(owned.c_str(), &fs) == 0;
  } else {
    // "/a/b/" asks about "/a", "/a" about "/", and the bare name "a" about the current folder.
    std::string parent = owned;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    if (parent != "/" && slash != std::string::npos) {
      parent = slash == 0 ? "/" : parent.substr(0, slash);
      asked = ::statfs(parent.c_str(), &fs) == 0;
    } else if (slash == std::string::npos) {
      asked = ::statfs(".", &fs) == 0;
    }
  }
  if (!asked) {
    // A failed question counts as remote, which keeps local-only work away from an unknown file
    // system.
    identity.remote = true;
    return identity;
  }
  const auto type = static_cast<unsigned long>(fs.f_type);
  identity.remote = is_remote_file_system_type(type);
  // The magic number says nothing of the layers, so here a folder on an overlay counts as layered
  // without a closer look.
  identity.layered = folder && type == kOverlayMagic;
  return identity;
}

std::optional<LocationIdentity> location_identity(std::string_view path, bool follow_links) {
  const auto mounts = read_mountinfo();
  return location_identity_in(mounts ? &*mounts : nullptr, path, follow_links);
}

std::optional<LocationIdentity> dropped_uri_identity(std::string_view uri, std::string_view excluded, bool follow_links) {
  const std::size_t colon = uri.find(':');
  // The colon test comes first: it proves that four bytes are there to compare, as the view need
  // not end in a NUL.
  if (colon != 4 || g_ascii_strncasecmp(uri.data(), "file", 4) != 0) return std::nullopt;
  const std::string owned(uri);
  gchar* local = g_filename_from_uri(owned.c_str(), nullptr, nullptr);
  if (local == nullptr) return std::nullopt;
  const std::string path = local;
  g_free(local);
  // The comparison is by text on the decoded path, with no links resolved, and happens before the
  // path is touched on disk.
  if (!excluded.empty() && relative_to(path, excluded)) return std::nullopt;
  return location_identity(path, follow_links);
}

}  // namespace tw
