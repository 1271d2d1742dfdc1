/*
 * Answers questions about a location by matching its local path with the mount table. Functions
 * given a table work on that table, while is_mount_point and drive_supports_customizing read the
 * current one and then use them. An unreadable table is treated as empty, so nothing matches and
 * the answer is false.
 */
#include "tw-core/properties/mount_checks.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// The local path in the file system's bytes: the mount table holds mount points the same way.
std::optional<std::string> local_path(std::string_view location) {
  // Accepts a URI as well as a path; a relative path is resolved against the working directory.
  Ref<GFile> file = adopt(g_file_new_for_commandline_arg(std::string(location).c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path) return std::nullopt;
  return std::string(path.get());
}

std::vector<MountRecord> table_or_empty() {
  auto table = read_mountinfo();
  return table ? std::move(*table) : std::vector<MountRecord>{};
}

// Compares whole items between commas. "rw,errors=remount-ro" does not contain the option "ro",
// though a plain text search would find it there.
bool has_option(std::string_view options, std::string_view wanted) {
  while (true) {
    const std::size_t comma = options.find(',');
    if (options.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) return false;
    options.remove_prefix(comma + 1);
  }
}

}  // namespace

bool is_network_or_fuse_type(std::string_view type) {
  // A mount of no known type is treated as one that cannot hold customisations either.
  return type.empty() || is_network_type(type);
}

bool mount_point_listed(const std::vector<MountRecord>& table, std::string_view path) {
  return std::ranges::any_of(table, [&](const MountRecord& r) { return r.mount_point == path; });
}

// Refuses the root file system, network types and file systems mounted read-only, as well as a
// path where nothing is mounted.
bool mount_allows_customizing(const std::vector<MountRecord>& table, std::string_view path) {
  // The last record of a mount point is the mount that is visible there.
  const auto last = std::ranges::find_if(table.rbegin(), table.rend(),
                                         [&](const MountRecord& r) { return r.mount_point == path; });
  if (last == table.rend()) return false;
  return !is_network_or_fuse_type(last->fs_type) && last->mount_point != "/" && !has_option(last->super_options, "ro");
}

bool is_mount_point_in(const std::vector<MountRecord>& table, std::string_view location) {
  const auto path = local_path(location);
  return path && mount_point_listed(table, *path);
}

// Reads the table on each call; to test many locations, read it once and use is_mount_point_in.
bool is_mount_point(std::string_view location) { return is_mount_point_in(table_or_empty(), location); }

// The table is checked first, so GIO is asked only about a drive that could qualify. A failed
// query counts as not writable.
bool drive_supports_customizing(std::string_view location) {
  const auto path = local_path(location);
  if (!path || !mount_allows_customizing(table_or_empty(), *path)) return false;
  Ref<GFile> file = adopt(g_file_new_for_path(path->c_str()));
  GFileAttributeInfoList* spaces = g_file_query_writable_namespaces(file.get(), nullptr, nullptr);
  if (spaces == nullptr) return false;
  bool metadata = false;
  for (int i = 0; i < spaces->n_infos; ++i)
    if (std::string_view(spaces->infos[i].name) == "metadata") metadata = true;
  // The names compared above belong to this list, so it is released only after the loop.
  g_file_attribute_info_list_unref(spaces);
  return metadata;
}

}  // namespace tw
