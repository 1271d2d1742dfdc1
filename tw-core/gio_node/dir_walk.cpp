#include "tw-core/gio_node/dir_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

OperationError changed_under_walk() {
  return OperationError::failed(
      translate("An item changed while it was being walked, so it was left alone."));
}

// The names of a folder, read through a duplicate of its descriptor.
NodeResult<std::vector<std::string>> folder_names(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(node_error_from_errno(errno));
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    const int saved = errno;
    ::close(copy);
    return std::unexpected(node_error_from_errno(saved));
  }
  ::rewinddir(listing);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  const int saved = errno;
  ::closedir(listing);
  if (saved != 0) return std::unexpected(node_error_from_errno(saved));
  return names;
}

NodeResult<struct stat> stat_at(int dir, const std::string& name) {
  struct stat status{};
  if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(node_error_from_errno(errno));
  return status;
}

NodeResult<void> remove_below(int dir, const std::string& name, const struct stat& seen,
                              int depth, int max_depth) {
  if (S_ISDIR(seen.st_mode)) {
    if (depth > max_depth) return std::unexpected(folder_depth_limit_error());
    auto folder = open_folder_at(dir, name, identity_of(seen));
    if (!folder) return std::unexpected(folder.error());
    // Owner write and search on the folder so that its entries can go.
    if ((seen.st_mode & 0700) != 0700) (void)::fchmod(folder->get(), (seen.st_mode & 07777) | 0700);
    auto names = folder_names(folder->get());
    if (!names) return std::unexpected(names.error());
    for (const std::string& child : *names) {
      auto status = stat_at(folder->get(), child);
      if (!status) {
        if (status.error().kind == OperationError::Kind::NotFound) continue;
        return std::unexpected(status.error());
      }
      if (auto removed = remove_below(folder->get(), child, *status, depth + 1, max_depth);
          !removed)
        return removed;
    }
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0)
      return std::unexpected(node_error_from_errno(errno));
    return {};
  }
  if (::unlinkat(dir, name.c_str(), 0) != 0) return std::unexpected(node_error_from_errno(errno));
  return {};
}

NodeResult<void> walk_below(int dir, const std::string& name, const struct stat& seen,
                            const TreeVisitor& visit, int depth, int max_depth) {
  auto go_on = visit(dir, name, seen, depth);
  if (!go_on) return std::unexpected(go_on.error());
  if (!*go_on || !S_ISDIR(seen.st_mode)) return {};
  if (depth >= max_depth) return std::unexpected(folder_depth_limit_error());
  auto folder = open_folder_at(dir, name, identity_of(seen));
  if (!folder) return std::unexpected(folder.error());
  auto names = folder_names(folder->get());
  if (!names) return std::unexpected(names.error());
  for (const std::string& child : *names) {
    auto status = stat_at(folder->get(), child);
    if (!status) {
      if (status.error().kind == OperationError::Kind::NotFound) continue;
      return std::unexpected(status.error());
    }
    if (auto done = walk_below(folder->get(), child, *status, visit, depth + 1, max_depth); !done)
      return done;
  }
  return {};
}

NodeResult<void> sync_fd(int fd, bool data_only) {
  for (;;) {
    const int rc = data_only ? ::fdatasync(fd) : ::fsync(fd);
    if (rc == 0) return {};
    if (errno != EINTR) return std::unexpected(node_error_from_errno(errno));
  }
}

}  // namespace

ItemIdentity identity_of(const struct stat& status) noexcept {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

OperationError folder_depth_limit_error() {
  std::string text = translate("Folder nesting exceeds this build’s safety limit ({MAX_DEPTH}).");
  const std::string key = "{MAX_DEPTH}";
  if (auto at = text.find(key); at != std::string::npos)
    text.replace(at, key.size(), std::to_string(kMaxFolderDepth));
  return OperationError::failed(std::move(text));
}

NodeResult<std::pair<UniqueFd, std::string>> open_parent_of(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  if (slash == std::string::npos || slash + 1 >= trimmed.size())
    return std::unexpected(node_error_from_errno(EINVAL));
  const std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(node_error_from_errno(errno));
  return std::pair{UniqueFd(fd), trimmed.substr(slash + 1)};
}

NodeResult<UniqueFd> open_folder_at(int dir, const std::string& name,
                                    std::optional<ItemIdentity> expected) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(node_error_from_errno(errno));
  UniqueFd folder(fd);
  if (expected) {
    struct stat status{};
    if (::fstat(fd, &status) != 0) return std::unexpected(node_error_from_errno(errno));
    if (identity_of(status) != *expected) return std::unexpected(changed_under_walk());
  }
  return folder;
}

NodeResult<HeldFolder> hold_folder(const std::string& path, ItemIdentity seen) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(node_error_from_errno(errno));
  const std::string real(resolved);
  std::free(resolved);
  if (real == "/") {
    UniqueFd root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return std::unexpected(node_error_from_errno(errno));
    struct stat status{};
    if (::fstat(root.get(), &status) != 0) return std::unexpected(node_error_from_errno(errno));
    if (identity_of(status) != seen) return std::unexpected(changed_under_walk());
    return HeldFolder{std::move(root), seen, path};
  }
  auto parent = open_parent_of(real);
  if (!parent) return std::unexpected(parent.error());
  auto folder = open_folder_at(parent->first.get(), parent->second, seen);
  if (!folder) return std::unexpected(folder.error());
  return HeldFolder{std::move(*folder), seen, path};
}

bool still_held(const HeldFolder& folder) {
  struct stat status{};
  return ::stat(folder.path.c_str(), &status) == 0 && identity_of(status) == folder.identity;
}

NodeResult<void> remove_tree_at(int dir, const std::string& name,
                                std::optional<ItemIdentity> expected, int max_depth) {
  auto status = stat_at(dir, name);
  if (!status) return std::unexpected(status.error());
  if (expected && identity_of(*status) != *expected) return std::unexpected(changed_under_walk());
  return remove_below(dir, name, *status, 0, max_depth);
}

NodeResult<void> walk_tree_at(int dir, const std::string& name, const TreeVisitor& visit,
                              int max_depth) {
  auto status = stat_at(dir, name);
  if (!status) return std::unexpected(status.error());
  return walk_below(dir, name, *status, visit, 0, max_depth);
}

NodeResult<void> sync_tree_at(int dir, const std::string& name) {
  auto walked = walk_tree_at(
      dir, name,
      [](int parent, const std::string& entry, const struct stat& status,
         int) -> NodeResult<bool> {
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return true;
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC |
                          (S_ISDIR(status.st_mode) ? O_DIRECTORY : O_NONBLOCK);
        const int fd = ::openat(parent, entry.c_str(), flags);
        if (fd < 0) return std::unexpected(node_error_from_errno(errno));
        UniqueFd owned(fd);
        struct stat opened{};
        if (::fstat(fd, &opened) != 0) return std::unexpected(node_error_from_errno(errno));
        if (identity_of(opened) != identity_of(status)) return std::unexpected(changed_under_walk());
        if (auto synced = sync_fd(fd, S_ISREG(status.st_mode)); !synced)
          return std::unexpected(synced.error());
        return true;
      },
      kMaxFolderDepth + 2);
  if (!walked) return walked;
  return sync_fd(dir, false);
}

}  // namespace tw
