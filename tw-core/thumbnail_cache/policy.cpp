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

}  // namespace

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
