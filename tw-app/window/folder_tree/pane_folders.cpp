/*
 * Turns a folder's entries into navigation pane rows and asks the disk whether folders hold
 * subfolders. child_rows_of filters and leaves has_children unanswered, then
 * sort_and_cap_child_rows reorders and cuts that vector in place. subfolder_flags gives the
 * answers path by path through has_subfolders, which opens and reads each directory on the calling
 * thread.
 */
#include "tw-app/window/folder_tree/pane_folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>

#include "tw-core/base/gobject.hpp"

namespace tw {

std::vector<ChildRow> child_rows_of(const std::vector<Entry>& entries, bool show_hidden) {
  std::vector<ChildRow> rows;
  for (const Entry& entry : entries) {
    if (!entry.is_dir) continue;
    if (!show_hidden && (entry.is_hidden || entry.name.starts_with('.'))) continue;
    rows.push_back(ChildRow{entry.name, entry.target_uri ? *entry.target_uri : entry.uri, 2});
  }
  return rows;
}

bool sort_and_cap_child_rows(std::vector<ChildRow>& rows) {
  if (rows.size() > 1) {
    std::vector<std::pair<std::string, ChildRow>> keyed;
    keyed.reserve(rows.size());
    for (ChildRow& row : rows) {
      GLibPtr<char> lower{g_utf8_strdown(row.name.c_str(), static_cast<gssize>(row.name.size()))};
      keyed.emplace_back(lower ? std::string(lower.get()) : row.name, std::move(row));
    }
    // Keys compare byte by byte, so "file10" sorts before "file2".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    rows.clear();
    for (auto& [key, row] : keyed) rows.push_back(std::move(row));
  }
  // The cut follows the sort, so the rows lost are the last by name: 1000 rows stay whole, 1001
  // lose one.
  if (rows.size() <= kMaxChildRows) return false;
  rows.resize(kMaxChildRows);
  return true;
}

std::uint8_t has_subfolders(const std::string& path, bool show_hidden) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 2;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds; after that closedir closes it.
    close(fd);
    return 2;
  }
  std::uint8_t answer = 0;
  // Counts files and hidden entries too, but not "." and "..".
  std::size_t read = 0;
  while (dirent* d = readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    // Past the limit without a folder: say there may be some rather than read on.
    if (++read > kSubfolderCheckEntries) {
      answer = 1;
      break;
    }
    if (!show_hidden && name.starts_with('.')) continue;
    bool folder = d->d_type == DT_DIR;
    if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      // Flags of 0 make fstatat follow links; a dangling link fails and counts as no folder.
      struct stat st {};
      folder = fstatat(dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) {
      answer = 1;
      break;
    }
  }
  closedir(dir);
  return answer;
}

std::vector<std::uint8_t> subfolder_flags(const std::vector<std::optional<std::string>>& paths, bool show_hidden) {
  std::vector<std::uint8_t> out;
  out.reserve(paths.size());
  for (const auto& path : paths) out.push_back(path ? has_subfolders(*path, show_hidden) : 2);
  return out;
}

}  // namespace tw
