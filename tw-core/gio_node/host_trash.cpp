/*
 * Moves an item to the trash by renaming it within its own mount, never by copying, so a failed
 * attempt leaves the original where it was. host_trash_item compares the mount of the item with
 * that of the home trash and picks either that trash or one at the top of the item's mount. It
 * then reserves a free name by creating the record in "info" and only afterwards renames the item
 * into "files". The folders stay open as descriptors meanwhile, and a record whose item could not
 * be moved is removed again.
 */
#include "tw-core/gio_node/host_trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tw-core/gio_node/mount_identity.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr unsigned kMaxAttempts = 10000;
constexpr std::size_t kMaxTrashName = 245;  // with ".trashinfo", 255 bytes at most
// Leaves at least 123 of the 245 bytes for stem and number. The longest number, ".10000", takes 6,
// so the subtraction in trash_entry_name cannot go below zero.
constexpr std::size_t kMaxExtension = 122;

// The text promises that nothing was deleted, so this may only be returned while the item is still
// in its place.
NodeError not_supported() {
  return {NodeError::Kind::NotSupported,
          translate("Trash is not supported at this location. The original item was not "
                    "permanently deleted. Delete it permanently instead, or use the server’s "
                    "recycle-bin policy.")};
}

NodeError from_errno(int number) { return node_error_from_errno(number); }

// The name is later used relative to an open folder, where "..", or a slash would lead to
// something other than a direct child.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Makes the folder and its missing parents, each owner-only.
int make_folders(const std::string& path) {
  std::string partial;
  std::size_t at = 0;
  // For "/a/b" the prefixes are "", "/a" and "/a/b". The empty one before the leading slash is
  // skipped, and `at` ends one past the size, which stops the loop.
  while (at <= path.size()) {
    std::size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    at = next + 1;
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// The slash is added before comparing so that "/mnt/usb2" does not count as below "/mnt/usb".
bool same_or_below(const std::string& path, const std::string& mount_point) {
  if (mount_point == "/") return path.starts_with('/');
  return path == mount_point || path.starts_with(mount_point + "/");
}

// Cuts a stem at a character boundary when the whole name is UTF-8.
std::string cut_stem(std::string_view stem, std::size_t limit, bool utf8) {
  if (stem.size() <= limit) return std::string(stem);
  std::size_t cut = limit;
  // stem[cut] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut would
  // split a character, so it moves back: a two-byte "é" with a limit of 1 is dropped whole.
  if (utf8)
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  return std::string(stem.substr(0, cut));
}

}  // namespace

std::string host_data_home() {
  if (!running_in_flatpak()) return g_get_user_data_dir();
  // Inside Flatpak the usual data folder is the application's own, so the host's is taken from
  // this variable when it holds an absolute path, else ~/.local/share is used.
  const char* host = g_getenv("HOST_XDG_DATA_HOME");
  if (host != nullptr && host[0] == '/') return host;
  char* joined = g_build_filename(g_get_home_dir(), ".local", "share", nullptr);
  std::string result = joined;
  g_free(joined);
  return result;
}

// Makes one level only, so the parent must exist. An existing entry passes if it is a real folder
// owned by `uid`; lstat makes a link fail even when it leads to such a folder.
bool ensure_private_dir(const std::string& path, std::uint32_t uid) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat status{};
  if (::lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == uid;
}

// The caller owns the returned descriptor. Whatever made the folder unacceptable is reported as
// EACCES, and O_NOFOLLOW makes the open fail if the last component has become a link since the
// check.
NodeResult<int> open_private_dir(const std::string& path, std::uint32_t uid) {
  if (!ensure_private_dir(path, uid)) return std::unexpected(from_errno(EACCES));
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(from_errno(errno));
  return fd;
}

// For user 1000 on "/mnt/usb" this tries "/mnt/usb/.Trash/1000", then "/mnt/usb/.Trash-1000". The
// shared folder counts only as a real folder with the sticky bit, which keeps users from removing
// each other's entries.
std::optional<std::string> find_topdir_trash(std::uint32_t uid, const std::string& mount_point) {
  const std::string base = mount_point == "/" ? std::string() : mount_point;
  const std::string shared = base + "/.Trash";
  struct stat status{};
  if (::lstat(shared.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
      (status.st_mode & S_ISVTX) != 0) {
    const std::string own = shared + "/" + std::to_string(uid);
    if (ensure_private_dir(own, uid)) return own;
  }
  const std::string own = base + "/.Trash-" + std::to_string(uid);
  if (ensure_private_dir(own, uid)) return own;
  return std::nullopt;
}

// Escapes byte by byte, so names that are not valid UTF-8 survive: "a b" becomes "a%20b". A line
// break becomes "%0A" and cannot start a new line in the record.
std::string trash_info_text(std::string_view original_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : original_path) {
    const auto byte = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  std::string date = "9999-12-31T23:59:59";
  if (GDateTime* now = g_date_time_new_now_local()) {
    if (char* text = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S")) {
      date = text;
      g_free(text);
    }
    g_date_time_unref(now);
  }
  return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

// The number goes before everything from the first dot after the first character: "a.tar.gz" with
// 2 gives "a.2.tar.gz", and ".bashrc" gives ".bashrc.2". Number 1 leaves a name that fits
// unchanged.
std::string trash_entry_name(std::string_view name, unsigned number) {
  std::string_view stem = name;
  std::string_view extension;
  if (name.size() >= 2)
    if (const std::size_t dot = name.find('.', 1); dot != std::string_view::npos) {
      stem = name.substr(0, dot);
      extension = name.substr(dot);
    }
  const std::string suffix = number <= 1 ? std::string() : "." + std::to_string(number);
  if (stem.size() + suffix.size() + extension.size() <= kMaxTrashName)
    return std::string(stem) + suffix + std::string(extension);
  if (extension.size() > kMaxExtension) extension = extension.substr(0, kMaxExtension);
  const bool utf8 = g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
  // A 300-byte name without a dot and number 2 leaves 245 - 0 - 2 = 243 bytes for the stem.
  const std::size_t room = kMaxTrashName - extension.size() - suffix.size();
  return cut_stem(stem, room, utf8) + suffix + std::string(extension);
}

// Returns 0 or an errno value. EEXIST means the target name is taken, whichever way the rename was
// tried.
int rename_no_replace(int from_folder, const std::string& from_name, int to_folder,
                      const std::string& to_name) {
  if (::renameat2(from_folder, from_name.c_str(), to_folder, to_name.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  const int number = errno;
  // These two say that the file system or kernel does not know the flag. Plain renameat would
  // replace an existing target, so the name is looked up first, and only ENOENT lets the rename go
  // ahead.
  if (number != EINVAL && number != ENOSYS) return number;
  struct stat status{};
  if (::fstatat(to_folder, to_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (::renameat(from_folder, from_name.c_str(), to_folder, to_name.c_str()) == 0) return 0;
  return errno;
}

bool is_system_internal_mount(const MountRecord& entry) {
  static constexpr std::array<std::string_view, 24> kTypes = {
      "bpf",     "nfsd",    "nsfs",     "proc",     "sysfs",     "tmpfs",     "autofs",     "cgroup",
      "devpts",  "mqueue",  "pstore",   "rootfs",   "cgroup2",   "debugfs",   "fusectl",    "overlay",
      "tracefs", "configfs", "devtmpfs", "ecryptfs", "hugetlbfs", "selinuxfs", "rpc_pipefs", "securityfs"};
  static constexpr std::array<std::string_view, 34> kPoints = {
      "/",          "/bin",         "/boot",     "/dev",       "/etc",       "/home",
      "/lib",       "/lib64",       "/libexec",  "/live/cow",  "/live/image", "/media",
      "/mnt",       "/net",         "/opt",      "/proc",      "/rescue",    "/root",
      "/run",       "/sbin",        "/srv",      "/sys",       "/tmp",       "/usr",
      "/usr/local", "/usr/src",     "/var",      "/var/crash", "/var/local", "/var/log",
      "/var/log/audit", "/var/mail", "/var/run", "/var/tmp"};
  // Types and points are matched exactly: "/home" as a mount point is refused a trash of its own,
  // "/home/data" is not.
  const std::string_view point = entry.mount_point;
  if (std::ranges::find(kTypes, std::string_view(entry.fs_type)) != kTypes.end()) return true;
  if (std::ranges::find(kPoints, point) != kPoints.end()) return true;
  if (point.starts_with("/dev/") || point.starts_with("/sys/") || point.starts_with("/proc/") ||
      point.ends_with("/.gvfs"))
    return true;
  // A mount that shows only part of its file system, such as a bind mount of a subfolder, counts
  // as internal too.
  return entry.root != "/";
}

bool host_fstab_has_notrash(const std::string& mount_point, const std::string& fstab) {
  gchar* contents = nullptr;
  gsize length = 0;
  // An fstab that cannot be read counts as one without the option.
  if (!g_file_get_contents(fstab.c_str(), &contents, &length, nullptr)) return false;
  const bool notrash = fstab_has_option(std::string_view(contents, length), mount_point, "x-gvfs-notrash");
  g_free(contents);
  return notrash;
}

NodeResult<void> host_trash_item(const HostTrashContext& context, const std::string& path,
                                 GCancellable* cancellable, const HostFiles& files) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::unexpected(not_supported());
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  // A path ending in a slash, "/" included, leaves an empty name and is refused here.
  if (!plain_name(name)) return std::unexpected(not_supported());

  // The identity query and the final rename both go through this descriptor, so they act in the
  // same folder even if its path changes meanwhile.
  const UniqueFd folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return std::unexpected(from_errno(errno));
  // Where statx is refused (a sandbox, an old kernel) the device numbers still tell.
  const auto item = mount_identity_at(folder.get(), name.c_str(), AT_SYMLINK_NOFOLLOW);
  if (!item) return std::unexpected(item.error());

  const std::string home_trash = context.data_home + "/Trash";
  if (const int made = make_folders(home_trash); made != 0) return std::unexpected(from_errno(made));
  const auto home = mount_identity_at(AT_FDCWD, home_trash.c_str(), 0);
  if (!home) return std::unexpected(home.error());

  const bool item_has_id = item->has_mount_id;
  const bool home_has_id = home->has_mount_id;
  const bool same_device = item->dev_major == home->dev_major && item->dev_minor == home->dev_minor;
  bool use_home = false;
  // Equal devices are not enough when mount IDs are known, since a rename between two mounts of
  // one device fails. Without both IDs an equal device decides. An item on another device needs
  // its ID, because its mount is looked up by it below.
  if (item_has_id && home_has_id)
    use_home = same_device && item->mount_id == home->mount_id;
  else if (same_device)
    use_home = true;
  else if (!item_has_id)
    return std::unexpected(not_supported());

  std::string trash_dir = home_trash;
  std::string recorded = path;
  if (!use_home) {
    const auto entries = read_mount_entries(files.mountinfo.c_str());
    if (!entries) return std::unexpected(from_errno(entries.error()));
    const MountRecord* mount = nullptr;
    for (const MountRecord& entry : *entries)
      if (entry.mount_id == item->mount_id) {
        mount = &entry;
        break;
      }
    if (mount == nullptr || is_system_internal_mount(*mount) ||
        host_fstab_has_notrash(mount->mount_point, files.fstab))
      return std::unexpected(not_supported());
    char resolved[PATH_MAX];
    // Only the parent is resolved: if the item is itself a link, the link is what goes to the
    // trash.
    if (::realpath(parent.c_str(), resolved) == nullptr) return std::unexpected(from_errno(errno));
    std::string real = resolved;
    real = real == "/" ? "/" + name : real + "/" + name;
    if (!same_or_below(real, mount->mount_point)) return std::unexpected(not_supported());
    // The record in a mount's own trash is relative to the mount point: "/mnt/usb/docs/a.txt" on
    // "/mnt/usb" becomes "docs/a.txt". The min keeps substr within range when both paths are
    // equal.
    recorded = mount->mount_point == "/" ? real.substr(1)
                                          : real.substr(std::min(real.size(), mount->mount_point.size() + 1));
    auto topdir = find_topdir_trash(context.uid, mount->mount_point);
    if (!topdir) return std::unexpected(not_supported());
    trash_dir = *topdir;
  }

  auto info_fd = open_private_dir(trash_dir + "/info", context.uid);
  if (!info_fd) return std::unexpected(info_fd.error());
  const UniqueFd info(*info_fd);
  auto files_fd = open_private_dir(trash_dir + "/files", context.uid);
  if (!files_fd) return std::unexpected(files_fd.error());
  const UniqueFd trashed(*files_fd);

  const std::string record = trash_info_text(recorded);
  for (unsigned number = 1; number <= kMaxAttempts; ++number) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
    const std::string entry = trash_entry_name(name, number);
    const std::string record_name = entry + ".trashinfo";
    // Exclusive creation claims the name against other programs using the same trash. If
    // "a.txt.trashinfo" exists, the next round tries "a.2.txt".
    const int fd = ::openat(info.get(), record_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(from_errno(errno));
    }
    std::size_t written = 0;
    int write_error = 0;
    while (written < record.size()) {
      const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that accepts nothing is treated as an error, otherwise the loop might never end.
        write_error = n < 0 ? errno : EIO;
        break;
      }
      written += static_cast<std::size_t>(n);
    }
    if (write_error != 0) {
      ::unlinkat(info.get(), record_name.c_str(), 0);
      ::close(fd);
      return std::unexpected(from_errno(write_error));
    }
    // A record that did not reach the folder whole is no record: the item is not moved.
    if (::close(fd) != 0 && errno != EINTR) {
      // Saved first, as unlinkat may overwrite errno.
      const int number_closed = errno;
      ::unlinkat(info.get(), record_name.c_str(), 0);
      return std::unexpected(from_errno(number_closed));
    }
    const int moved = rename_no_replace(folder.get(), name, trashed.get(), entry);
    if (moved == 0) return {};
    ::unlinkat(info.get(), record_name.c_str(), 0);
    // "files" can hold an entry that has no record. The claim just made is withdrawn and the next
    // number tried.
    if (moved == EEXIST) continue;
    // The kernel can still see two mounts here; the move is then refused instead of turned into a
    // copy.
    if (moved == EXDEV) return std::unexpected(not_supported());
    return std::unexpected(from_errno(moved));
  }
  return std::unexpected(from_errno(EEXIST));
}

}  // namespace tw
