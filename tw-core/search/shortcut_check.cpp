#include "tw-core/search/shortcut_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

ShortcutCheck check_shortcut_path(std::string_view raw, const std::vector<std::string>& mount_points) {
  const std::string path = lexically_normal_path(raw);
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0) return ShortcutIntact{path};
  if (errno != ENOENT && errno != ENOTDIR) return ShortcutUnreadable{};
  if (auto root = shortcut_mount_root(path)) {
    struct stat root_info{};
    const bool exists = ::stat(root->c_str(), &root_info) == 0;
    const bool mounted = std::ranges::find(mount_points, *root) != mount_points.end();
    if (!exists || !mounted) return ShortcutProblem{ShortcutUnavailable{path, *root}};
  }
  return ShortcutProblem{ShortcutMoved{path}};
}

ShortcutCheck resolve_shortcut(std::string_view link_path, const std::vector<std::string>& mount_points) {
  std::string path = lexically_normal_path(link_path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    auto target = read_link(path);
    if (!target) return ShortcutUnreadable{};
    if (!target->starts_with('/')) {
      const std::size_t slash = path.rfind('/');
      *target = path.substr(0, slash + 1) + *target;
    }
    path = lexically_normal_path(*target);
  }
  return check_shortcut_path(path, mount_points);
}

}  // namespace tw
