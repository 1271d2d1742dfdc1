/*
 * Deletes a trashed item straight from its trash directory, together with its .trashinfo record,
 * when the item's target lies in a trash directory of the current user. The target comes from an
 * index of the bin or from a query; locate_trash_entry checks it as text and
 * TrashFolderHandles::open then opens the real folders step by step. Deletion works relative to
 * those open folders, so a path swapped for a link in the meantime does not redirect it. Whenever
 * a step before the deletion finds the layout unsuitable, the result is empty and the caller uses
 * GIO.
 */
#include "tw-core/recycle_bin/recycle_bin_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/host_trash.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/gio_node/node_streams.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The name is handed to calls that work relative to an open folder, where "..", "." or a separator
// would reach something other than a direct entry.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// A real folder (never a link) owned by the user, opened relative to `dir`.
std::optional<DeletionRoot> open_own_folder(int dir, const std::string& name, const std::string& path,
                                            std::uint32_t uid, bool sticky_shared = false) {
  auto root = open_deletion_root(dir, name, path);
  if (!root) return std::nullopt;
  // The shared .Trash at the top of a drive serves several users and need not belong to this one,
  // so there the sticky bit is required in place of ownership.
  const struct stat& status = root->status;
  const bool owned = S_ISDIR(status.st_mode) &&
                     (sticky_shared ? (status.st_mode & S_ISVTX) != 0 : status.st_uid == uid);
  if (!owned) return std::nullopt;
  return std::move(*root);
}

// An index entry saves the query. No target is not an error: it sends the item to GIO.
std::optional<std::string> target_of(const RecycleBinIndex& index, const std::string& address, GFile* item,
                                     GCancellable* cancellable) {
  if (auto found = index.find(address); found != index.end()) return found->second;
  GFileInfo* info = g_file_query_info(item, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                      cancellable, nullptr);
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> target;
  if (const char* uri = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI)) target = uri;
  g_object_unref(info);
  return target;
}

FileOpError unusable_name() { return FileOpError::other(translate("Choose a file or folder to delete.")); }

}  // namespace

// Each step opens one component without following a link: a "files" or "info" that is a link
// (to the home folder, say) makes the whole trash directory unusable here, and GIO deletes.
const TrashFolderHandles::Folders* TrashFolderHandles::open(const std::string& trash_dir,
                                                            std::uint32_t uid) {
  // A directory that could not be used is remembered as an empty entry, so later items in it get
  // null at once without new attempts.
  if (auto found = opened_.find(trash_dir); found != opened_.end())
    return found->second ? &*found->second : nullptr;
  std::optional<Folders> folders;
  const fs::path dir(trash_dir);
  const fs::path parent = dir.parent_path();
  const std::string name = dir.filename().string();
  const std::string uid_text = std::to_string(uid);
  // The mount point or data home above may be reached through links; the trash folders may not.
  std::optional<UniqueFd> above;
  // For user 1000, "/mnt/usb/.Trash/1000" needs the extra step of opening and checking ".Trash".
  // "/mnt/usb/.Trash-1000" and a home "Trash" sit directly under a folder that is opened as it is.
  if (name == uid_text && parent.filename() == ".Trash") {
    // O_PATH gives a handle that serves as a starting point for relative opens and needs no read
    // permission on the folder.
    const int shared = ::open(parent.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (shared >= 0) {
      const UniqueFd top(shared);
      if (auto sticky = open_own_folder(shared, ".Trash", parent.string(), uid, true))
        above = std::move(sticky->fd);
    }
  } else if (const int fd = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    above = UniqueFd(fd);
  }
  if (above) {
    if (auto trash = open_own_folder(above->get(), name, trash_dir, uid)) {
      auto files = open_own_folder(trash->fd.get(), "files", (dir / "files").string(), uid);
      auto info = open_own_folder(trash->fd.get(), "info", (dir / "info").string(), uid);
      // Both folders are needed, one for the item and one for its record. The handle of the trash
      // directory itself is closed after this, since the two open folders no longer depend on it.
      if (files && info) folders = Folders{std::move(*files), std::move(*info)};
    }
  }
  auto [at, inserted] = opened_.emplace(trash_dir, std::move(folders));
  // The pointer leads into opened_, so it must not be used after this object is gone.
  return at->second ? &*at->second : nullptr;
}

std::optional<RecycleBinIndex> read_recycle_bin_index(GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
  auto bin = adopt(g_file_new_for_uri(kRecycleBinUri));
  GFileEnumerator* children =
      g_file_enumerate_children(bin.get(), "standard::name,standard::target-uri", G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                cancellable, nullptr);
  if (children == nullptr) {
    if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
    // A bin that cannot be listed is no reason to stop: with an empty index, target_of queries
    // item by item.
    return RecycleBinIndex{};
  }
  RecycleBinIndex index;
  bool cancelled = false;
  GFileInfo* info = nullptr;
  GFile* child = nullptr;
  // The enumerator owns info and child and replaces them on the next step, so they are not
  // released here. An error ends the loop like the end of the list, and the entries read so far
  // are kept.
  while (g_file_enumerator_iterate(children, &info, &child, cancellable, nullptr) && info != nullptr) {
    if (const char* target = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI)) {
      gchar* uri = g_file_get_uri(child);
      index.emplace(uri, target);
      g_free(uri);
    }
    if ((cancelled = g_cancellable_is_cancelled(cancellable))) break;
  }
  g_file_enumerator_close(children, nullptr, nullptr);
  g_object_unref(children);
  if (cancelled || g_cancellable_is_cancelled(cancellable)) return std::nullopt;
  return index;
}

// Returns positions in items, not the items. With storage names "b", none and "a" the result is 1,
// 2, 0. With an empty index no item has a key, and the stable sort keeps the given order.
std::vector<std::size_t> order_by_storage_name(std::span<const std::string> items, const RecycleBinIndex& index) {
  std::vector<std::optional<std::string>> keys(items.size());
  for (std::size_t i = 0; i < items.size() && !index.empty(); ++i) {
    auto found = index.find(items[i]);
    if (found == index.end()) continue;
    auto target = adopt(g_file_new_for_uri(found->second.c_str()));
    if (char* base = g_file_get_basename(target.get())) {
      keys[i] = base;
      g_free(base);
    }
  }
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // std::optional orders none first and compares strings as bytes.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

// Judges the path as text. For user 1000 it accepts the data home's "Trash", a folder named
// ".Trash-1000", and "1000" inside ".Trash"; ownership and links are checked when the folders are
// opened.
bool is_user_trash_dir(const fs::path& path, const fs::path& data_home, std::uint32_t uid) {
  const std::string uid_text = std::to_string(uid);
  const std::string last = path.filename().string();
  if (path.lexically_normal() == (data_home / "Trash").lexically_normal()) return true;
  if (last == ".Trash-" + uid_text) return true;
  return last == uid_text && path.parent_path().filename() == ".Trash";
}

std::optional<TrashEntryPaths> locate_trash_entry(const std::string& target_uri, const fs::path& data_home,
                                                  std::uint32_t uid) {
  auto target = adopt(g_file_new_for_uri(target_uri.c_str()));
  char* raw = g_file_get_path(target.get());
  if (raw == nullptr) return std::nullopt;
  const std::string text = raw;
  g_free(raw);
  if (text.empty() || text.front() != '/') return std::nullopt;
  const fs::path path(text);
  // The checks below climb by parent_path, which is purely textual, so a ".." could make them
  // accept a different folder from the one the system would reach.
  for (const auto& part : path)
    if (part == "..") return std::nullopt;
  const std::string name = path.filename().string();
  const fs::path files = path.parent_path();
  // The parent must be "files" itself: for ".../files/dir/a" it is "dir", so something inside a
  // trashed folder is refused.
  if (!is_plain_name(name) || files.filename() != "files") return std::nullopt;
  const fs::path trash = files.parent_path();
  if (!is_user_trash_dir(trash, data_home, uid)) return std::nullopt;
  const fs::path info = trash / "info" / (name + ".trashinfo");
  struct stat status {};
  // lstat does not follow links, so a link in the record's place is refused like a missing record.
  if (lstat(info.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return TrashEntryPaths{text, info.string()};
}

// Has three outcomes: empty when this way does not apply, an error when the removal failed or was
// cancelled, and a success when item and record are gone.
DirectRemoval remove_trash_entry(const RecycleBinIndex& index, TrashFolderHandles& handles, const std::string& address,
                                 GFile* item, GCancellable* cancellable) {
  const auto target = target_of(index, address, item, cancellable);
  if (!target) return std::nullopt;
  const std::uint32_t uid = getuid();
  // Inside a sandbox the home trash is the host's, the one the trash writer fills.
  const auto entry = locate_trash_entry(*target, host_data_home(), uid);
  if (!entry) return std::nullopt;
  const fs::path item_path(entry->item_path);
  const fs::path trash_dir = item_path.parent_path().parent_path();
  const auto folders = handles.open(trash_dir.string(), uid);
  if (!folders) return std::nullopt;
  const std::string item_name = item_path.filename().string();
  const std::string info_name = fs::path(entry->info_path).filename().string();
  if (!is_plain_name(item_name) || !is_plain_name(info_name)) return std::unexpected(unusable_name());
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());

  // The item goes before its record. If its deletion fails the function returns early, and
  // whatever is left still has the record that describes it.
  TreeDeletion deletion;
  deletion.cancellable = cancellable;
  deletion.max_depth = kMaxFolderDepth;
  // A drive mounted inside a trashed folder is refused before anything goes.
  if (auto removed = delete_root_entry(deletion, folders->files, item_name); !removed)
    return std::unexpected(FileOpError::from_node_error(removed.error()));
  // A record that vanished meanwhile leaves nothing to do.
  if (unlinkat(folders->info.fd.get(), info_name.c_str(), 0) != 0 && errno != ENOENT)
    return std::unexpected(FileOpError::from_io(IoError::from_errno(errno)));
  // The success value is spelled out because a plain {} would make an empty optional, and the
  // caller would then ask GIO to delete an item that is already gone.
  return std::expected<void, FileOpError>{};
}

}  // namespace tw
