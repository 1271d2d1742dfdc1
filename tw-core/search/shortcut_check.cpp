#include "tw-core/search/shortcut_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace tw {

namespace {

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.emplace_back(part);
    }
    start = slash + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}

std::optional<std::string> read_link(const std::string& path) {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace

std::string lexically_normal_path(std::string_view path) {
  const auto parts = components(path);
  return joined(parts, parts.size());
}

std::optional<std::string> shortcut_mount_root(std::string_view path) {
  const auto parts = components(path);
  auto starts = [&](std::initializer_list<std::string_view> lead) {
    std::size_t i = 0;
    for (std::string_view each : lead) {
      if (i >= parts.size() || (!each.empty() && parts[i] != each)) return false;
      ++i;
    }
    return true;
  };
  // An empty piece of a pattern is any one component.
  if (starts({"media", "", ""})) return joined(parts, 3);
  if (starts({"run", "media", "", ""})) return joined(parts, 4);
  if (starts({"mnt", ""})) return joined(parts, 2);
  if (starts({"run", "user", "", "gvfs", ""})) return joined(parts, 5);
  return std::nullopt;
}

namespace {

// A folder mounted on its own: its device differs from its parent's, or it is its own parent.
// Links are not followed; a path that cannot be read is not one.
bool is_mount_point(const std::string& path) {
  if (path == "/") return true;
  struct stat self{};
  if (::lstat(path.c_str(), &self) != 0) return false;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat above{};
  if (::lstat(parent.c_str(), &above) != 0) return false;
  return self.st_dev != above.st_dev || self.st_ino == above.st_ino;
}

// Nothing is there: a drive folder that is not mounted now explains it, else it has moved.
ShortcutCheck missing(const std::string& path) {
  if (auto root = shortcut_mount_root(path); root && !is_mount_point(*root))
    return ShortcutProblem{ShortcutUnavailable{path, *root}};
  return ShortcutProblem{ShortcutMoved{path}};
}

// Whether the path is there as anything, a dangling link included; none when that cannot be told.
std::optional<bool> exists_unfollowed(const std::string& path, struct stat& info) {
  if (::lstat(path.c_str(), &info) == 0) return true;
  // Only these say nothing is there; a refused or failed read says nothing about the target.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::nullopt;
}

}  // namespace

ShortcutCheck check_shortcut_path(std::string_view raw) {
  const std::string path = lexically_normal_path(raw);
  struct stat info{};
  const std::optional<bool> there = exists_unfollowed(path, info);
  if (!there) return ShortcutUnreadable{};
  return *there ? ShortcutCheck(ShortcutIntact{path}) : missing(path);
}

ShortcutCheck resolve_shortcut(std::string_view link_path) {
  std::string path = lexically_normal_path(link_path);
  auto target = read_link(path);
  if (!target) return ShortcutUnreadable{};
  for (int hops = 0; hops < 40; ++hops) {
    if (!target->starts_with('/')) *target = path.substr(0, path.rfind('/') + 1) + *target;
    path = lexically_normal_path(*target);
    struct stat info{};
    const std::optional<bool> there = exists_unfollowed(path, info);
    if (!there) return ShortcutUnreadable{};
    if (!*there) return missing(path);
    if (!S_ISLNK(info.st_mode)) return ShortcutIntact{path};
    target = read_link(path);
    if (!target) return missing(path);
  }
  // A chain this long, a cycle among them, leads nowhere.
  return ShortcutProblem{ShortcutMoved{path}};
}

}  // namespace tw
