#include "tw-core/permissions/local_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/permissions/permission_bits.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

GioFailure failure_for_errno(int number, const char* what) {
  GError* error = g_error_new(G_IO_ERROR, g_io_error_from_errno(number), "%s: %s", what,
                              g_strerror(number));
  return gio_error_text(error);
}

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

// Which mount an entry lies on, where the kernel says: a bind mount of the same file system
// shares the device number, so only the mount tells it apart.
struct MountFacts {
  std::optional<std::uint64_t> id;
  bool root = false;
};

MountFacts mount_facts(int dir, const char* name, int flags) {
  struct statx facts{};
  MountFacts out;
  if (::statx(dir, name, flags | AT_NO_AUTOMOUNT, STATX_MNT_ID, &facts) != 0) return out;
  if ((facts.stx_mask & STATX_MNT_ID) != 0) out.id = facts.stx_mnt_id;
  out.root = (facts.stx_attributes_mask & facts.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return out;
}

class LocalWalk {
 public:
  LocalWalk(const PermissionChange& request, GCancellable* cancellable,
            const std::set<std::string>* sources)
      : request_(request), cancellable_(cancellable), sources_(sources) {
    read_only_ = std::holds_alternative<ReadOnlyMode>(request.mode);
    if (read_only_) umask_ = process_umask();
  }

  [[nodiscard]] const std::vector<std::string>& collected() const { return collected_; }
  [[nodiscard]] const std::vector<std::string>& left_mounts() const { return left_mounts_; }
  void set_top_device(dev_t device) { top_device_ = device; }

  // `shown` is the name relative to the chosen item (empty for the item itself).
  PermissionOutcome item(int dir, const std::string& name, const struct stat& seen, GFile* file,
                         const std::string& shown, bool top, int depth = 0) {
    if (g_cancellable_is_cancelled(cancellable_)) return std::unexpected(GioFailure::cancelled());
    if (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
      // A chosen link or special file is never changed: saying so, not that it was done.
      if (top) return std::unexpected(GioFailure{GioFailure::Kind::Other, unchanged_items_sentence({parse_name_of(file)})});
      return {};
    }
    // Group first, then owner: a group the user may give still lands when the owner is refused.
    if (request_.group && seen.st_gid != *request_.group &&
        ::fchownat(dir, name.c_str(), static_cast<uid_t>(-1), *request_.group, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(failure_for_errno(errno, "Error setting group"));
    if (request_.owner && seen.st_uid != *request_.owner &&
        ::fchownat(dir, name.c_str(), *request_.owner, static_cast<gid_t>(-1), AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(failure_for_errno(errno, "Error setting owner"));
    const bool is_folder = S_ISDIR(seen.st_mode);
    const std::uint32_t current = seen.st_mode & 07777;
    const std::uint32_t mode = new_permission_mode(request_.mode, current, is_folder, top, umask_);
    const bool differs = mode != current;
    if (is_folder && request_.recursive) {
      const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      std::optional<Fd> folder;
      if (fd >= 0) folder.emplace(fd);
      const int open_error = fd < 0 ? errno : 0;
      if (folder) {
        struct stat opened{};
        if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
          return std::unexpected(changed_folder_failure());
      }
      const bool write_first = (mode & 0500) == 0500;
      if (write_first && differs) {
        if (auto written = set_mode(dir, name, folder, mode); !written) return written;
      }
      // A folder that could not be opened before is listed now that its owner may enter it.
      if (!folder && write_first && differs && open_error == EACCES) {
        const int again = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (again >= 0) folder.emplace(again);
      }
      if (!folder) return std::unexpected(failure_for_errno(open_error, "Error opening folder"));
      if (auto inside = children(folder->get(), seen, file, shown, depth); !inside) return inside;
      if (!write_first && differs) return set_mode(dir, name, folder, mode);
      return {};
    }
    if (differs) return set_mode(dir, name, std::nullopt, mode);
    return {};
  }

 private:
  PermissionOutcome set_mode(int dir, const std::string& name, const std::optional<Fd>& folder,
                             std::uint32_t mode) {
    const int rc = folder ? ::fchmod(folder->get(), mode)
                          : ::fchmodat(dir, name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    if (rc != 0) return std::unexpected(failure_for_errno(errno, "Error setting permissions"));
    return {};
  }

  PermissionOutcome children(int fd, const struct stat& folder_status, GFile* folder,
                             const std::string& shown, int depth) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (listing == nullptr) {
      const int number = errno;
      if (copy >= 0) ::close(copy);
      return std::unexpected(failure_for_errno(number, "Error listing folder"));
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
      const std::string_view n = entry->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
      errno = 0;
    }
    // A listing cut short by an error is a failure, not the end of the folder.
    const int listing_error = errno;
    ::closedir(listing);
    const MountFacts folder_mount = mount_facts(fd, "", AT_EMPTY_PATH);
    for (const std::string& name : names) {
      struct stat status{};
      if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry gone since the listing is passed over; one that cannot be read stops it.
        if (errno == ENOENT) continue;
        return listing_failure(errno, folder, shown);
      }
      const std::string child_shown = shown.empty() ? name : shown + "/" + name;
      Ref<GFile> child = adopt(g_file_get_child(folder, name.c_str()));
      if (S_ISDIR(status.st_mode)) {
        // Previous versions stay as they are whatever is asked.
        if (is_snapshot_collection_name(name) || (sources_ != nullptr && is_previous_version_child(*sources_, child.get())))
          continue;
        if (!on_folder_mount(fd, name, status, folder_status, folder_mount)) {
          leave_mount(child_shown);
          continue;
        }
        // Each level is one more call and one more open folder: below the bound, nothing changes.
        if (depth + 1 > kPermissionWalkDepth) {
          collected_.push_back(display(child_shown));
          continue;
        }
      } else if (!on_folder_mount(fd, name, status, folder_status, folder_mount)) {
        // A file bound onto the tree from elsewhere is a mount like any folder one.
        leave_mount(child_shown);
        continue;
      }
      auto result = item(fd, name, status, child.get(), child_shown, false, depth + 1);
      if (result) continue;
      if (result.error().kind == GioFailure::Kind::Cancelled) return result;
      if (read_only_) {
        collected_.push_back(display(child_shown));
        continue;
      }
      return result;
    }
    if (listing_error != 0) return listing_failure(listing_error, folder, shown);
    return {};
  }

  // A read-only change names the folder it could not list and goes on; any other change stops.
  PermissionOutcome listing_failure(int number, GFile* folder, const std::string& shown) {
    if (!read_only_) return std::unexpected(failure_for_errno(number, "Error listing folder"));
    collected_.push_back(shown.empty() ? parse_name_of(folder) : display(shown));
    return {};
  }

  // Every change of a tree stays off mounts and other devices; a read-only change passes over
  // them unsaid, any other names them.
  void leave_mount(const std::string& shown) {
    if (!read_only_) left_mounts_.push_back(display(shown));
  }

  // Whether an entry lies on its folder's own mount: not mounted there, nor another device.
  bool on_folder_mount(int dir, const std::string& name, const struct stat& status,
                       const struct stat& parent, const MountFacts& parent_mount) const {
    if (status.st_dev != parent.st_dev) return false;
    if (top_device_ && status.st_dev != *top_device_) return false;
    const MountFacts mount = mount_facts(dir, name.c_str(), AT_SYMLINK_NOFOLLOW);
    return !mount.root && !(mount.id && parent_mount.id && *mount.id != *parent_mount.id);
  }

  static std::string parse_name_of(GFile* file) {
    gchar* parse_name = g_file_get_parse_name(file);
    std::string text = parse_name != nullptr ? parse_name : "";
    g_free(parse_name);
    return text;
  }
  static std::string display(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.c_str(), -1);
    std::string out(valid);
    g_free(valid);
    return out;
  }

  const PermissionChange& request_;
  GCancellable* cancellable_;
  const std::set<std::string>* sources_;
  bool read_only_ = false;
  std::uint32_t umask_ = 0022;
  std::optional<dev_t> top_device_;
  std::vector<std::string> collected_;
  std::vector<std::string> left_mounts_;
};

}  // namespace

GioFailure changed_folder_failure() { return failure_for_errno(ESTALE, "The folder changed"); }

bool is_previous_version_child(const std::set<std::string>& sources, GFile* child) {
  gchar* uri = g_file_get_uri(child);
  // GIO leaves sub-delimiters such as "(" unescaped; the sources are in normalised form.
  auto normalised = normalise_location(uri);
  const bool previous = is_previous_version_location(sources, normalised ? *normalised : uri);
  g_free(uri);
  return previous;
}

PermissionOutcome apply_local_permission_change(const std::string& path,
                                                const PermissionChange& request,
                                                GCancellable* cancellable,
                                                const std::set<std::string>* sources) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  const std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
  std::string name = trimmed.substr(slash + 1);
  if (trimmed == "/") name = ".";
  const int dir = ::open(trimmed == "/" ? "/" : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::unexpected(failure_for_errno(errno, "Error opening folder"));
  Fd parent_fd(dir);
  struct stat status{};
  if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(failure_for_errno(errno, "Error reading item"));
  const PermissionChange settled = settled_request(request, status.st_mode & 07777);
  LocalWalk walk(settled, cancellable, sources);
  walk.set_top_device(status.st_dev);
  Ref<GFile> file = adopt(g_file_new_for_path(trimmed.c_str()));
  return walk_outcome(walk.item(dir, name, status, file.get(), {}, true), walk.collected(), walk.left_mounts());
}

}  // namespace tw
