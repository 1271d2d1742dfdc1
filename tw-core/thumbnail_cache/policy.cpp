#include "tw-core/thumbnail_cache/policy.hpp"

#include <dirent.h>
#include <glib.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tw {

namespace {

constexpr std::array<std::uint32_t, 7> kNetworkTypes = {0x517B,     0x6969,     0x00C36400, 0x5346414F,
                                                        0x6B414653, 0xFE534D42, 0xFF534D42};
constexpr std::uint32_t kFuseType = 0x65735546;
constexpr std::array<std::string_view, 6> kNetworkFuseTypes = {"fuse.s3fs",   "fuse.sshfs",     "fuse.davfs",
                                                               "fuse.rclone", "fuse.curlftpfs", "fuse.gvfsd-fuse"};

std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    std::size_t space = line.find(' ', at);
    fields.push_back(line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  return fields;
}

std::string unescape_mount_point(std::string_view field) {
  std::string bytes;
  for (std::size_t i = 0; i < field.size(); ++i) {
    auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      bytes.push_back(value >= 256 ? '?' : static_cast<char>(value));
      i += 3;
    } else {
      bytes.push_back(field[i]);
    }
  }
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// Whether `path` lies at or below `mount`, component by component.
bool covers(std::string_view mount, std::string_view path) {
  if (mount == "/") return !path.empty() && path[0] == '/';
  std::string_view trimmed = mount;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  if (!path.starts_with(trimmed)) return false;
  return path.size() == trimmed.size() || path[trimmed.size()] == '/';
}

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
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
}

std::string joined(const std::string& folder, std::string_view name) {
  return (folder == "/" ? folder : folder + "/") + std::string(name);
}

// An absolute path with every link resolved; for a path that does not exist (yet), the nearest
// existing folder above it resolved and the rest added by name.
std::string resolve_path(const std::string& path) {
  if (std::string found = canonical_or_empty(path); !found.empty()) return found;
  auto [folder, name] = split_last(path);
  if (name.empty() && folder == path) return folder;
  std::string parent = resolve_path(folder);
  if (name.empty() || name == ".") return parent;
  if (name == "..") return split_last(parent).first;
  return joined(parent, name);
}

// The path with its folder resolved and its own name kept, so that a link is judged by where
// it lies rather than where it leads.
std::string resolve_folder_of(const std::string& path) {
  auto [folder, name] = split_last(path);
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
  return covers(cache, resolve_folder_of(item)) || covers(cache, resolve_path(item));
}

std::optional<std::pair<std::size_t, std::string>> mountinfo_match(std::string_view line, std::string_view path) {
  auto fields = split_spaces(line);
  if (fields.size() < 5) return std::nullopt;
  std::string mount = unescape_mount_point(fields[4]);
  auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
  if (dash == fields.end() || dash + 1 == fields.end()) return std::nullopt;
  if (!covers(mount, path)) return std::nullopt;
  return std::pair{mount.size(), std::string(*(dash + 1))};
}

bool fuse_path_is_network(std::string_view mountinfo, std::string_view path) {
  std::optional<std::pair<std::size_t, std::string>> best;
  std::size_t at = 0;
  while (at <= mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', at);
    std::string_view line = mountinfo.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto match = mountinfo_match(line, path); match && (!best || match->first >= best->first)) best = match;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (!best) return true;
  return std::ranges::find(kNetworkFuseTypes, std::string_view(best->second)) != kNetworkFuseTypes.end();
}

bool is_network_location(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return true;
  std::string owned(path);
  struct statfs info {};
  if (statfs(owned.c_str(), &info) != 0) return true;
  if (info.f_type < 0) return false;
  auto type = static_cast<std::uint32_t>(info.f_type);
  if (std::ranges::find(kNetworkTypes, type) != kNetworkTypes.end()) return true;
  if (type != kFuseType) return false;
  char* canonical = realpath(owned.c_str(), nullptr);
  if (canonical == nullptr) return true;
  std::string resolved(canonical);
  free(canonical);
  std::ifstream table("/proc/self/mountinfo");
  std::stringstream text;
  if (table) text << table.rdbuf();
  return fuse_path_is_network(text.str(), resolved);
}

bool keeps_helper_variable(std::string_view name) {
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
    if (dot == std::string_view::npos || dot == 0) continue;
    if (name.substr(dot + 1) == "thumbnailer") found.push_back(folder + "/" + std::string(name));
  }
  closedir(dir);
  return found;
}

}  // namespace tw
