/*
 * Supplies size scans with entry records from two sources: system calls for local paths, GIO for
 * other addresses. Each provider has a stat for one location and a list that passes a folder's
 * children to a visitor, and both produce the same SizeEntry. A visitor's Stop ends a listing as
 * success, so the caller must keep its own note of why it stopped. The local provider also marks
 * mount points, using a sorted set of paths such as scan_mount_points builds from the mount table.
 */
#include "tw-core/sizes/size_provider.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr auto kNoFollow = G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;

// Valid text is copied as it is; otherwise bad bytes are replaced. That loses the original bytes,
// so files are reached through the entry's address and not its name.
std::string valid_text(std::string_view text) {
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// ELOOP counts as NotDirectory because opening with O_NOFOLLOW reports it for a symbolic link. The
// number is passed in, since errno may change before the text is built.
ActionError io_failure(int number, const std::string& path) {
  ActionError::Kind kind = ActionError::Kind::Other;
  if (number == ENOTDIR || number == ELOOP) kind = ActionError::Kind::NotDirectory;
  else if (number == EACCES || number == EPERM) kind = ActionError::Kind::PermissionDenied;
  else if (number == ENOENT) kind = ActionError::Kind::NotFound;
  return {kind, std::string(g_strerror(number)) + ": " + path};
}

// An empty name gives the folder with one closing slash: "/srv" becomes "/srv/" and "/" stays "/".
std::string join_path(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::expected<std::string, ActionError> location_to_local_path(const std::string& location) {
  auto parts = parse_address(location);
  if (!parts) return std::unexpected(ActionError{ActionError::Kind::InvalidAddress, parts.error()});
  if (location_scheme_kind(parts->scheme) != SchemeKind::Local) {
    return std::unexpected(ActionError{ActionError::Kind::NotSupported,
                                       translate_format("{uri} is not on this computer.", {{"uri", location}})});
  }
  // Bytes, not text: a name on disk need not be UTF-8, and the listing spelled it byte by byte.
  std::string path = location_detail::percent_decode_bytes(parts->path);
  // An encoded %00 decodes to a zero byte, where the C calls would end the path and so open a
  // different, shorter one.
  if (path.find('\0') != std::string::npos)
    return std::unexpected(
        ActionError{ActionError::Kind::InvalidAddress, translate("Encoded control characters are not allowed.")});
  return path;
}

// Appends to out without clearing it, which lets a listing reuse one buffer. Slashes stay, so
// whole paths and single names both work. Bytes are escaped one at a time: a space becomes %20 and
// byte 0xE9 becomes %E9, which location_to_local_path turns back into the same bytes.
void append_escaped_path(std::string& out, std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.reserve(out.size() + path.size());
  // Unsigned, so that bytes from 0x80 up give table indexes from 0 to 15 and not negative ones.
  for (unsigned char c : path) {
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

std::string local_entry_uri(std::string_view path) {
  std::string out = "file://";
  append_escaped_path(out, path);
  return out;
}

namespace {

// The record of an entry whose name, address and mount mark are known already.
SizeEntry record_from_metadata(std::string_view name, std::string uri, bool is_mount_point,
                               const struct stat& metadata) {
  SizeEntry entry;
  entry.name = valid_text(name);
  entry.uri = std::move(uri);
  if (S_ISDIR(metadata.st_mode)) entry.kind = SizeEntryKind::Folder;
  else if (S_ISREG(metadata.st_mode)) entry.kind = SizeEntryKind::File;
  else if (S_ISLNK(metadata.st_mode)) entry.kind = SizeEntryKind::Link;
  else entry.kind = SizeEntryKind::Special;
  // Filled for every kind, folders and links included; a caller that wants file content alone must
  // look at kind.
  entry.size = static_cast<std::uint64_t>(metadata.st_size);
  const auto blocks = static_cast<std::uint64_t>(metadata.st_blocks);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // st_blocks counts units of 512 bytes whatever the filesystem's block size, so 8 blocks are 4096
  // bytes. A product too large for 64 bits is held at the maximum.
  entry.allocated_size = blocks > kMax / 512 ? kMax : blocks * 512;
  // Device and inode together identify a file; an inode number alone repeats across filesystems.
  entry.file_id = FileId{static_cast<std::uint64_t>(metadata.st_dev), static_cast<std::uint64_t>(metadata.st_ino)};
  entry.filesystem_id = std::to_string(static_cast<std::uint64_t>(metadata.st_dev));
  entry.is_mount_point = is_mount_point;
  entry.links = static_cast<std::uint64_t>(metadata.st_nlink);
  return entry;
}

}  // namespace

// The name is what follows the last slash: "/srv/a.txt" gives "a.txt", "/" gives an empty name,
// and a path without a slash is its own name. The mount mark needs the path spelled exactly as in
// the set.
SizeEntry size_record_from_metadata(const std::string& path, const struct stat& metadata,
                                    const std::set<std::string>& mount_points) {
  const std::size_t slash = path.rfind('/');
  return record_from_metadata(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1),
                              local_entry_uri(path), mount_points.contains(path), metadata);
}

// With points "/a" and "/b" this gives "LocalSizeProvider { /a, /b }", in the set's order.
std::string LocalSizeProvider::description() const {
  std::string out = "LocalSizeProvider {";
  bool first = true;
  for (const auto& point : mount_points_) {
    out += first ? " " : ", ";
    out += point;
    first = false;
  }
  return out + " }";
}

std::expected<SizeEntry, ActionError> LocalSizeProvider::stat(const std::string& location,
                                                              GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ActionError::cancelled());
  auto path = location_to_local_path(location);
  if (!path) return std::unexpected(path.error());
  struct stat metadata {};
  // lstat describes a symbolic link itself, so a link to a folder comes back as Link and
  // count_sizes refuses it as a starting folder.
  if (lstat(path->c_str(), &metadata) != 0) return std::unexpected(io_failure(errno, *path));
  return size_record_from_metadata(*path, metadata, mount_points_);
}

std::expected<void, ActionError> LocalSizeProvider::list(const std::string& location, GCancellable* cancellable,
                                                         const SizeVisitor& visitor, std::optional<FileId> identity) {
  auto path = location_to_local_path(location);
  if (!path) return std::unexpected(path.error());
  // One descriptor, held only while this folder is read: a walk keeps no descriptor per
  // pending folder, so a wide tree never runs the process out of them.
  const int fd = open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_failure(errno, *path));
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    // Saved first because close may change errno. The descriptor is closed by hand just in this
    // case; after a successful fdopendir the DIR owns it.
    const int number = errno;
    close(fd);
    return std::unexpected(io_failure(number, *path));
  }
  // The path may lead to another folder by the time it is opened. Comparing the open descriptor
  // with the identity recorded earlier catches that, and the folder is reported as not found
  // instead of being counted in place of the first.
  if (identity) {
    struct stat opened {};
    if (fstat(fd, &opened) != 0) return std::unexpected(io_failure(errno, *path));
    if (static_cast<std::uint64_t>(opened.st_dev) != identity->device ||
        static_cast<std::uint64_t>(opened.st_ino) != identity->inode)
      return std::unexpected(io_failure(ENOENT, *path));
  }
  // The folder's part of every child's address, spelled once; and whether any mount point lies
  // directly in this folder, so the children of most folders are not looked up one by one.
  std::string child_uri = local_entry_uri(*path);
  if (child_uri.back() != '/') child_uri.push_back('/');
  const std::size_t uri_prefix = child_uri.size();
  std::string child_path = join_path(*path, {});
  bool mounts_inside = false;
  // Paths sharing a prefix stand together in the sorted set, so the search starts at the first and
  // ends at the first that differs. For "/srv/", the point "/srv/data" counts, but "/srv/a/b" does
  // not, as a further slash puts it deeper. The size test skips "/" when the root itself is
  // listed.
  for (auto point = mount_points_.lower_bound(child_path);
       point != mount_points_.end() && point->starts_with(child_path); ++point) {
    if (point->size() > child_path.size() && point->find('/', child_path.size()) == std::string::npos) {
      mounts_inside = true;
      break;
    }
  }
  const std::size_t path_prefix = child_path.size();
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ActionError::cancelled());
    // readdir returns null both at the end and on failure, and leaves errno alone at the end, so
    // it must be zero beforehand to tell them apart.
    errno = 0;
    const dirent* d = readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return std::unexpected(io_failure(errno, *path));
      return {};
    }
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    SizeEntry entry;
    struct stat metadata {};
    // Looked up relative to the open folder, without following links. A failure, such as a file
    // deleted since it was read, still reaches the visitor as Unreadable, with a name but no
    // address.
    if (fstatat(fd, d->d_name, &metadata, AT_SYMLINK_NOFOLLOW) != 0) {
      entry.name = valid_text(name);
      entry.kind = SizeEntryKind::Unreadable;
    } else {
      // Cut back to the folder's part before each name is added, or the previous child's name
      // would remain in the address.
      child_uri.resize(uri_prefix);
      append_escaped_path(child_uri, name);
      bool is_mount_point = false;
      if (mounts_inside) {
        child_path.resize(path_prefix);
        child_path.append(name);
        is_mount_point = mount_points_.contains(child_path);
      }
      entry = record_from_metadata(name, child_uri, is_mount_point, metadata);
    }
    if (visitor(entry) == VisitStep::Stop) return {};
  }
}

// Leaves file_id unset, so a count tells folders from this source apart by address and cannot
// recognise a second hard link. Missing attributes stay empty instead of becoming zero.
SizeEntry size_record_from_info(GFile* file, GFileInfo* info) {
  SizeEntry entry;
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE)) {
    const goffset size = g_file_info_get_size(info);
    if (size >= 0) entry.size = static_cast<std::uint64_t>(size);
  }
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE))
    entry.allocated_size = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE);
  GLibPtr<char> uri{g_file_get_uri(file)};
  entry.uri = uri ? uri.get() : "";
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_NAME)) {
    const char* name = g_file_info_get_name(info);
    entry.name = valid_text(name != nullptr ? name : "");
  }
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM)) {
    const char* id = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM);
    entry.filesystem_id = valid_text(id != nullptr ? id : "");
  }
  const bool is_symlink = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK) &&
                          g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK);
  if (!g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
    entry.kind = is_symlink ? SizeEntryKind::Link : SizeEntryKind::Special;
    return entry;
  }
  const auto type = static_cast<GFileType>(g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_STANDARD_TYPE));
  // A link flag outranks the reported type, so a link to a folder is not entered. Mountable
  // entries count as folders.
  if (is_symlink || type == G_FILE_TYPE_SYMBOLIC_LINK) entry.kind = SizeEntryKind::Link;
  else if (type == G_FILE_TYPE_DIRECTORY || type == G_FILE_TYPE_MOUNTABLE) entry.kind = SizeEntryKind::Folder;
  else if (type == G_FILE_TYPE_REGULAR) entry.kind = SizeEntryKind::File;
  else entry.kind = SizeEntryKind::Special;
  return entry;
}

std::expected<SizeEntry, ActionError> GioSizeProvider::stat(const std::string& location, GCancellable* cancellable) {
  auto file = adopt(g_file_new_for_uri(location.c_str()));
  GError* error = nullptr;
  auto info = adopt(g_file_query_info(file.get(), kSizeEntryAttributes, kNoFollow, cancellable, &error));
  if (!info) return std::unexpected(gio_error_text(error));
  return size_record_from_info(file.get(), info.get());
}

// The identity is ignored, as these records carry none to compare. Cancellation is an error here,
// while a visitor's Stop leaves outcome at its default, which is success.
std::expected<void, ActionError> GioSizeProvider::list(const std::string& location, GCancellable* cancellable,
                                                       const SizeVisitor& visitor, std::optional<FileId>) {
  auto folder = adopt(g_file_new_for_uri(location.c_str()));
  GError* error = nullptr;
  auto enumerator =
      adopt(g_file_enumerate_children(folder.get(), kSizeEntryAttributes, kNoFollow, cancellable, &error));
  if (!enumerator) return std::unexpected(gio_error_text(error));
  std::expected<void, ActionError> outcome;
  if (g_cancellable_is_cancelled(cancellable)) {
    outcome = std::unexpected(ActionError::cancelled());
  } else {
    for (;;) {
      GError* next_error = nullptr;
      auto info = adopt(g_file_enumerator_next_file(enumerator.get(), cancellable, &next_error));
      // The error is tested before the null info, because a failed read also returns null and
      // would pass for the end of the folder.
      if (next_error != nullptr) {
        outcome = std::unexpected(gio_error_text(next_error));
        break;
      }
      if (!info) break;
      auto child = adopt(g_file_enumerator_get_child(enumerator.get(), info.get()));
      if (visitor(size_record_from_info(child.get(), info.get())) == VisitStep::Stop) break;
      if (g_cancellable_is_cancelled(cancellable)) {
        outcome = std::unexpected(ActionError::cancelled());
        break;
      }
    }
  }
  // No cancellable is passed, so closing is still tried after a cancellation; a failure to close
  // does not alter the outcome.
  g_file_enumerator_close(enumerator.get(), nullptr, nullptr);
  return outcome;
}

// A failed read carries an errno value, mapped here to an error kind with the table's path in the
// message.
std::expected<std::set<std::string>, ActionError> scan_mount_points(const char* table) {
  auto mounts = read_mounted_types(table);
  if (!mounts) {
    using K = ActionError::Kind;
    const int number = mounts.error();
    const K kind = number == EACCES || number == EPERM ? K::PermissionDenied
                   : number == ENOENT                  ? K::NotFound
                   : number == ENOTDIR                 ? K::NotDirectory
                                                       : K::Other;
    return std::unexpected(ActionError{kind, std::string(g_strerror(number)) + ": " + table});
  }
  // The set keeps one entry for a path mounted over several times, and its order is what the
  // prefix search in LocalSizeProvider::list depends on.
  std::set<std::string> points;
  for (const auto& mount : *mounts) points.insert(mount.mount_point);
  return points;
}

}  // namespace tw
