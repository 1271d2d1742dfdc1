#include "tw-core/transfer/original_folder.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit
constexpr int kMaxMakeAttempts = 64;

FileOpError from_errno(int number) {
  return FileOpError::from_io(IoError::from_errno(number));
}

// Pushes the names of `path` so that the first one is taken next.
void push_names(std::vector<std::string>& todo, std::string_view path) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    if (!name.empty() && name != ".") names.emplace_back(name);
    at = end + 1;
  }
  todo.insert(todo.end(), names.rbegin(), names.rend());
}

// A link or folder made by the user, or by the administrator (who could redirect anything
// anyway): nobody else chose where it points or what becomes of what is put in.
bool trusted_owner(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

std::expected<std::string, FileOpError> link_target(int link) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = ::readlinkat(link, "", buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(from_errno(errno));
  if (static_cast<std::size_t>(n) >= buffer.size()) return std::unexpected(from_errno(ENAMETOOLONG));
  if (n == 0) return std::unexpected(from_errno(ENOENT));
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

UniqueFd open_root() {
  return UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

std::expected<OriginalFolder, FileOpError> open_original_folder(std::string_view folder,
                                                                std::string_view item_name,
                                                                bool make_missing,
                                                                GCancellable* cancellable) {
  if (folder.empty() || folder.front() != '/') return std::unexpected(from_errno(EINVAL));
  UniqueFd dir = open_root();
  if (!dir) return std::unexpected(from_errno(errno));
  std::string path;  // of `dir`; empty for the root
  std::vector<std::string> todo;
  push_names(todo, folder);
  int links = 0;
  int attempts = 0;
  while (!todo.empty()) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == "..") {
      UniqueFd up(::openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!up) return std::unexpected(from_errno(errno));
      dir = std::move(up);
      if (const auto slash = path.rfind('/'); slash != std::string::npos) path.erase(slash);
      continue;
    }
    const std::string here = path + "/" + name;
    UniqueFd next(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      const int error = errno;
      if (error != ENOENT || !make_missing) return std::unexpected(from_errno(error));
      struct stat parent {};
      if (::fstat(dir.get(), &parent) != 0) return std::unexpected(from_errno(errno));
      // Made again in someone else's folder, it would be theirs to take away or swap. In the
      // system's sticky folders (such as /tmp) only its maker may rename or remove it.
      if (parent.st_uid != ::geteuid() && !(parent.st_uid == 0 && (parent.st_mode & S_ISVTX) != 0))
        return std::unexpected(FileOpError::refused(translate_format(
            "The original folder “{folder}” of “{name}” is gone, and it is not made again inside "
            "a folder of another user, so it was left in the Recycle Bin.",
            {{"folder", path_display_text(here)}, {"name", item_name}})));
      if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(from_errno(errno));
      // Opened again below, without following a link someone may have put there meanwhile.
      if (++attempts > kMaxMakeAttempts) return std::unexpected(from_errno(EAGAIN));
      todo.push_back(name);
      continue;
    }
    struct stat status {};
    if (::fstat(next.get(), &status) != 0) return std::unexpected(from_errno(errno));
    if (S_ISDIR(status.st_mode)) {
      // Put into another user's folder, the item would be theirs to read, take away or swap.
      if (!trusted_owner(status.st_uid)) {
        if (todo.empty())
          return std::unexpected(FileOpError::refused(translate_format(
              "The original folder “{folder}” of “{name}” belongs to another user, so it was left in "
              "the Recycle Bin.",
              {{"folder", path_display_text(here)}, {"name", item_name}})));
        return std::unexpected(FileOpError::refused(translate_format(
            "The original folder of “{name}” is reached through “{folder}”, a folder that belongs to "
            "another user, so it was left in the Recycle Bin.",
            {{"name", item_name}, {"folder", path_display_text(here)}})));
      }
      dir = std::move(next);
      path = here;
      continue;
    }
    if (!S_ISLNK(status.st_mode)) return std::unexpected(from_errno(ENOTDIR));
    if (!trusted_owner(status.st_uid))
      return std::unexpected(FileOpError::refused(translate_format(
          "The original folder of “{name}” is reached through “{link}”, a link that belongs to "
          "another user, so it was left in the Recycle Bin.",
          {{"name", item_name}, {"link", path_display_text(here)}})));
    if (++links > kMaxLinks) return std::unexpected(from_errno(ELOOP));
    // Read from the link that was checked, not from its name again.
    auto target = link_target(next.get());
    if (!target) return std::unexpected(target.error());
    if (target->front() == '/') {
      dir = open_root();
      if (!dir) return std::unexpected(from_errno(errno));
      path.clear();
    }
    push_names(todo, *target);
  }
  return OriginalFolder{std::move(dir), path.empty() ? std::string("/") : path};
}

}  // namespace tw
