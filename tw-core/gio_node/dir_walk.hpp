// Walking a local tree through folder descriptors: every step opens the next folder relative to
// the one already open, never follows a link, and checks device and inode against what was seen,
// so a folder swapped for a link mid-way cannot redirect the walk onto other files.
#pragma once

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/gio_node/item_state.hpp"
#include "tw-core/gio_node/mount_identity.hpp"
#include "tw-core/gio_node/node_streams.hpp"

namespace tw {

inline constexpr int kMaxFolderDepth = 128;

[[nodiscard]] ItemIdentity identity_of(const struct stat& status) noexcept;

// The names of a folder but "." and "..", read through a duplicate of its descriptor.
[[nodiscard]] NodeResult<std::vector<std::string>> folder_names(int fd);
// A local folder's entry as a listing names it: its kind as the folder reports it, none when the
// file system does not say.
struct ListedName {
  std::string name;
  std::optional<ItemKind> kind;
};
// The status of an open folder as it was just before its entries were read.
struct FolderStamp {
  struct stat status {};
  timespec taken{};  // the real-time clock when the status was taken
  long fs_type = 0;  // statfs's f_type of its file system
};
// The entries of the folder at `path` but "." and "..", in the order GIO lists a local folder:
// the kernel's order in runs of 1000, each run by inode, and with a `stamp`, the folder's stamp.
// None on any failure or cancel, with no error of its own: the caller lists through GIO, which
// gives it.
[[nodiscard]] std::optional<std::vector<ListedName>> list_local_entries(const std::string& path,
                                                                       GCancellable* cancellable,
                                                                       FolderStamp* stamp = nullptr);
// The status of `name` in `dir`, not following a link.
[[nodiscard]] NodeResult<struct stat> stat_at(int dir, const std::string& name);

// Opens the parent folder of a path (following links only above the last name) and gives the
// last name.
[[nodiscard]] NodeResult<std::pair<UniqueFd, std::string>> open_parent_of(const std::string& path);

// Opens `name` in `dir` as a folder without following a link; when `expected` is given the opened
// folder must be that item.
[[nodiscard]] NodeResult<UniqueFd> open_folder_at(int dir, const std::string& name,
                                                  std::optional<ItemIdentity> expected);

// A local folder held open for writing into it: entries are made relative to the descriptor,
// so a folder swapped for a link after its checks is never written through.
struct HeldFolder {
  UniqueFd fd;
  ItemIdentity identity;
  std::string path;  // as it was given
};

// Holds the folder at `path`, which must still be the folder `seen` (what the checks looked
// at). A link the path ends in is resolved once, here; the folder itself is opened without
// following a link.
[[nodiscard]] NodeResult<HeldFolder> hold_folder(const std::string& path, ItemIdentity seen);

// Whether the folder's path still leads to the held folder.
[[nodiscard]] bool still_held(const HeldFolder& folder);

// Where an entry is made or renamed: a folder descriptor and a name in it. Below a folder held
// on this thread (see HeldWrites) every folder on the way is opened from the held descriptor,
// never through a link nor onto another drive; any other path is used as it is.
struct EntryPlace {
  UniqueFd folder;  // none for a path used as it is
  std::string name;
  std::shared_ptr<const UniqueFd> kept;  // or the folder kept open by place_new_file
  [[nodiscard]] int dir() const noexcept;
};
[[nodiscard]] NodeResult<EntryPlace> place_entry(const std::string& path);
// As place_entry, for a new file: the folder it goes in stays open for the next new file of the
// same folder on this thread, until anything else is placed. The descriptor follows the folder
// if it is renamed meanwhile; a link put in its place cannot redirect it.
[[nodiscard]] NodeResult<EntryPlace> place_new_file(const std::string& path);
// The entry an item is renamed or removed from. Where the held folder's items are all this
// program's own (a staging tree) it is placed as above; otherwise a source the user reached
// through a link inside the folder goes by its path when no clean way leads to it.
[[nodiscard]] NodeResult<EntryPlace> place_source(const std::string& path);
// The folder at `path`, opened as place_entry finds it, without following a link.
[[nodiscard]] NodeResult<UniqueFd> open_placed_folder(const std::string& path);
// Gives the open item the mode. A file system without modes (FAT) refuses even the item's owner:
// on the user's own item that is no failure, as its mount decides who may reach it.
[[nodiscard]] NodeResult<void> set_mode_where_kept(int fd, std::uint32_t mode);

// While alive, the entries this thread makes below `folder` go through its descriptor, so a
// folder on the way swapped for a link can neither receive data nor be renamed from or into.
class HeldWrites {
 public:
  explicit HeldWrites(std::shared_ptr<const HeldFolder> folder, bool sources_inside = true);
  ~HeldWrites();
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;
  // The folder held on this thread, to hand to worker threads.
  [[nodiscard]] static std::shared_ptr<const HeldFolder> current();

 private:
  std::shared_ptr<const HeldFolder> previous_;
  bool previous_sources_;
};

// The settings of one deletion. Every delete of a local tree walks this way: links are removed
// as entries and never followed, the walk never goes into another mount, and a folder swapped
// for another item while it is emptied stops it.
struct TreeDeletion {
  // What the top item must still be.
  std::optional<ItemIdentity> expected;
  GCancellable* cancellable = nullptr;
  // Given the URI of each item before the item is looked at; its failure ends the deletion.
  std::function<NodeResult<void>(const std::string& uri)> observer;
  // Told the path of each item once it is gone.
  std::function<void(const std::string& path)> removed;
  int max_depth = kMaxFolderDepth + 2;
  // Each folder gets the mode 0700 before it is listed.
  bool make_writable = true;
  // A top folder is emptied first; otherwise it goes only when it is empty already.
  bool recursive = true;
};

// Deletes the item at a local path (absolute, no ".."); links above the last name are followed.
[[nodiscard]] NodeResult<void> delete_tree_at_path(const TreeDeletion& deletion,
                                                   const std::string& path);
// The permanent delete of a local item: refused with nothing deleted when a drive is mounted at
// or below it, then the walk, owner rights left as they are. A folder is emptied first only
// when `kind` is Folder or Unknown; as another kind it goes only when it is empty.
[[nodiscard]] NodeResult<void> delete_local_item(
    const std::string& path, ItemKind kind, GCancellable* cancellable,
    const std::function<NodeResult<void>(const std::string& uri)>& observer);
[[nodiscard]] inline NodeResult<void> delete_local_item(
    const std::string& path, GCancellable* cancellable,
    const std::function<NodeResult<void>(const std::string& uri)>& observer) {
  return delete_local_item(path, ItemKind::Unknown, cancellable, observer);
}
// Refuses, before anything is deleted, an item at `path` that is a mount point or holds one
// (the nearest in component order is named). Passes when the mount table or the item's folder
// cannot be read: the walk itself still stops at another mount.
[[nodiscard]] NodeResult<void> refuse_mounts_at_or_below(const std::string& path);
// Deletes `name` in `dir`; `path` names it in texts and for the observer.
[[nodiscard]] NodeResult<void> delete_entry_at(const TreeDeletion& deletion, int dir,
                                               const std::string& name, const std::string& path);

// A folder opened once so that several entries in it can be deleted. It is opened inside a
// folder already open, without following a link, so a trash directory's "files" that is a link
// to the home folder can never become a root; the real path and the mount points are read once
// for the mount checks of its entries.
struct DeletionRoot {
  UniqueFd fd;  // the folder itself, for the *at calls only
  struct stat status {};
  MountIdentity mount;  // the mount its deletions stay on
  std::string path;                                       // as given, for texts
  std::optional<std::string> real_path;                   // of the open folder; none if unknown
  std::optional<std::vector<std::string>> mount_points;  // none when unreadable
};
// Opens `name` in `dir` as a deletion root; `path` names it in texts.
[[nodiscard]] NodeResult<DeletionRoot> open_deletion_root(int dir, const std::string& name,
                                                          const std::string& path);
// The refusal of delete_local_item for the entry `name` of the root: a drive mounted at or below
// it. Passes when the root's real path or mount points are unknown.
[[nodiscard]] NodeResult<void> refuse_mounts_in_root(const DeletionRoot& root,
                                                     const std::string& name);
// Deletes the entry `name` of the root, after its mount check.
[[nodiscard]] NodeResult<void> delete_root_entry(const TreeDeletion& deletion,
                                                 const DeletionRoot& root,
                                                 const std::string& name);

// Removes `name` in `dir` and everything below it, bottom-up. The top item must be `expected`
// when given; every folder is re-checked after it is opened.
[[nodiscard]] NodeResult<void> remove_tree_at(int dir, const std::string& name,
                                              std::optional<ItemIdentity> expected,
                                              int max_depth = kMaxFolderDepth + 2);

// Visits `name` in `dir` and, for a folder, everything below it (pre-order). The visitor gets
// the folder that holds the item, its name and its status (not following links); it returns
// false to leave a folder's content out. Links are visited, never followed.
using TreeVisitor = std::function<NodeResult<bool>(int dir, const std::string& name,
                                                   const struct stat& status, int depth)>;
[[nodiscard]] NodeResult<void> walk_tree_at(int dir, const std::string& name,
                                            const TreeVisitor& visit,
                                            int max_depth = kMaxFolderDepth);

// The number of items in the tree at a local path, the item itself included, read from the
// folders' listings: links are counted and never followed. None when an item cannot be looked
// at, a folder cannot be read, or the tree goes deeper than `max_depth` below the item.
[[nodiscard]] std::optional<std::uint64_t> count_local_tree(const std::string& path, int max_depth);

[[nodiscard]] NodeError folder_depth_limit_error();

}  // namespace tw
