/*
 * Holds the helpers that stand beside the ItemNode interface: file-system figures, an identity
 * check, a test for writable folders and a collector of failure lines. They keep no global state
 * and can mostly be used alone. The writable test runs either directly or as a task, whose result
 * must be read with probe_folder_writable_finish.
 */
#include "tw-core/gio_node/item_node.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

}  // namespace

std::optional<FilesystemSpace> filesystem_space(GFileInfo* info) {
  if (info == nullptr || !g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE) ||
      !g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE))
    return std::nullopt;
  const std::uint64_t size = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE);
  // A size of zero counts as no figures, so a returned total is never zero. Free space is capped
  // at the size below: 120 free of 100 gives 100.
  if (size == 0) return std::nullopt;
  const std::uint64_t free = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
  return FilesystemSpace{std::min(free, size), size};
}

bool filesystem_allows_links(std::optional<std::string_view> type) {
  if (!type) return true;
  const std::string t = lower_ascii(*type);
  // Whole names are compared: "CIFS" is refused as "cifs", while a name on neither list, such as
  // "ext4", is allowed.
  if (t == "smbfs" || t == "cifs" || t == "smb2" || t == "smb3") return false;
  return !(t == "fat" || t == "vfat" || t == "msdos" || t == "fat32" || t == "exfat");
}

NodeResult<bool> entry_has_identity(int dir, const std::string& name,
                                    std::span<const ItemIdentity> identities,
                                    std::uint64_t device) {
  // C calls stop at a NUL, so a longer name would be checked as just the part before it.
  if (name.find('\0') != std::string::npos) return std::unexpected(node_error_from_errno(EINVAL));
  struct stat status{};
  if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(node_error_from_errno(errno));
  const auto dev = static_cast<std::uint64_t>(status.st_dev);
  const auto ino = static_cast<std::uint64_t>(status.st_ino);
  // The full device number is compared first, so the looser 32-bit match below cannot accept an
  // entry from another device. There, an entry on device 0x100000801 matches a listed 0x801.
  if (dev != device) return false;
  return std::ranges::any_of(identities, [&](const ItemIdentity& id) {
    return id.inode == ino && (id.device == dev || id.device == (dev & 0xffffffffULL));
  });
}

int probe_folder_writable(const std::string& path) {
  struct stat status{};
  // A folder with no write bit at all, such as 0555, counts as read-only even where the access
  // check says yes, as it can for root.
  const bool read_only_by_mode = ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
  Ref<GFile> file = adopt(g_file_new_for_path(path.c_str()));
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE,
                                                G_FILE_QUERY_INFO_NONE, nullptr, &error));
  if (info) {
    const bool writable =
        g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) != FALSE;
    return writable && !read_only_by_mode ? kFolderWritable : kFolderReadOnly;
  }
  const bool missing = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
  g_error_free(error);
  // A folder that is not found counts as writable unless stat saw it without write bits; other
  // errors give no verdict.
  if (missing) return read_only_by_mode ? kFolderReadOnly : kFolderWritable;
  return kFolderUnknown;
}

void probe_folder_writable_async(const std::string& path, GCancellable* cancellable,
                                 GAsyncReadyCallback done, gpointer data) {
  GTask* task = g_task_new(nullptr, cancellable, done, data);
  // The task owns a copy of the path, as the caller's string may be gone before the thread runs.
  g_task_set_task_data(task, g_strdup(path.c_str()), g_free);
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer task_data, GCancellable*) {
    g_task_return_int(t, probe_folder_writable(static_cast<const char*>(task_data)));
  });
  g_object_unref(task);
}

int probe_folder_writable_finish(GAsyncResult* result) {
  // A failed or cancelled task gives -1, which no verdict uses, so it becomes kFolderUnknown.
  const gssize verdict = g_task_propagate_int(G_TASK(result), nullptr);
  return verdict < 0 ? kFolderUnknown : static_cast<int>(verdict);
}

void ErrorLines::add(std::string_view item, std::string_view reason) {
  // After seven calls, five lines are kept and dropped_ is 2.
  if (lines_.size() >= kKept) {
    ++dropped_;
    return;
  }
  std::string line(item);
  line += ": ";
  line += reason;
  lines_.push_back(std::move(line));
}

ErrorLineSink error_line_collector(ErrorLines& lines) {
  // Holds a reference, so `lines` must outlive the returned sink.
  return [&lines](std::string_view item, std::string_view reason, bool deleted) {
    if (!deleted) lines.add(item, reason);
  };
}

}  // namespace tw
