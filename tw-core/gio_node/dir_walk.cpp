/*
 * Deletes, walks, counts and lists local trees, working mostly from open folder descriptors and
 * single names so that a path changed on the way does not redirect the work. Deletion opens each
 * folder without following links, compares device and inode with what it saw before, and stops at
 * another mount. HeldWrites names a destination folder for the current thread; place_entry and
 * place_new_file then walk paths below it part by part and return a descriptor with a name to use
 * in it. Failures travel as NodeError values, with errno read right after the call that set it.
 */
#include "tw-core/gio_node/dir_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "tw-core/gio_node/mount_identity.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

namespace {

NodeError changed_under_walk() {
  return NodeError::failed(
      translate("An item changed while it was being walked, so it was left alone."));
}

// File names are plain bytes and need not be UTF-8. The repaired text is for messages only; system
// calls keep using the path itself.
std::string shown_path(const std::string& path) {
  char* valid = g_utf8_make_valid(path.data(), static_cast<gssize>(path.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

NodeError mount_point_refusal(const std::string& path) {
  return NodeError::refused(translate_format(
      "{path} is where a drive or share is mounted, so it was not deleted. Unmount it first.",
      {{"path", shown_path(path)}}));
}

NodeError inner_mount_refusal(const std::string& path) {
  return NodeError::refused(translate_format(
      "A drive or share is mounted at {path}, inside the item being deleted. Nothing was deleted. "
      "Unmount it first.",
      {{"path", shown_path(path)}}));
}

NodeError changed_during_deletion() {
  return NodeError::failed(
      translate("The folder changed during deletion. Remaining items were left in place."));
}

// Some file systems do not report a type in their listings. The empty result tells callers to ask
// for the entry's status instead.
std::optional<ItemKind> kind_of_entry(unsigned char type) {
  switch (type) {
    case DT_UNKNOWN: return std::nullopt;
    case DT_DIR: return ItemKind::Folder;
    case DT_REG: return ItemKind::File;
    case DT_LNK: return ItemKind::Link;
    default: return ItemKind::Other;
  }
}

// Every entry but "." and "..", read through a duplicate of the folder's descriptor.
template <typename Add>
NodeResult<void> read_folder(int fd, Add&& add) {
  // closedir also closes the descriptor beneath it, so the listing gets a duplicate and fd stays
  // with the caller. Duplicates share one read position, which is why the listing is rewound
  // before reading.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(node_error_from_errno(errno));
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    // Saved first, because close may overwrite errno.
    const int saved = errno;
    ::close(copy);
    return std::unexpected(node_error_from_errno(saved));
  }
  ::rewinddir(listing);
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart. It is
    // cleared on every round, since add may have changed it.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    add(name, entry->d_type);
  }
  const int saved = errno;
  ::closedir(listing);
  if (saved != 0) return std::unexpected(node_error_from_errno(saved));
  return {};
}

// The names of a folder with the kinds its listing gives them.
NodeResult<std::vector<ListedName>> folder_entries(int fd) {
  std::vector<ListedName> entries;
  auto read = read_folder(fd, [&](std::string_view name, unsigned char type) {
    entries.push_back({std::string(name), kind_of_entry(type)});
  });
  if (!read) return std::unexpected(read.error());
  return entries;
}

// An empty path gives the bare name, and a path ending in a slash, such as the root, gets no
// second one.
std::string joined(const std::string& path, const std::string& name) {
  if (path.empty()) return name;
  return path.ends_with('/') ? path + name : path + "/" + name;
}

// One deletion run. entry decides what to do with a name, and empty_and_remove calls it again for
// each child with depth + 1, so depth 0 is the chosen item itself. root_ is the mount on which the
// item's containing folder lies, and every folder entered is compared with it. The settings are
// held by reference and must outlive the object.
class Deletion {
 public:
  Deletion(const TreeDeletion& settings, MountIdentity root) : settings_(settings), root_(root) {}

  // `listed` is the kind the folder's listing gave the entry, if it gave one.
  NodeResult<void> entry(int dir, const std::string& name, const std::string& path, int depth,
                         std::optional<ItemKind> listed = std::nullopt) {
    if (auto stop = check_cancelled(); !stop) return stop;
    if (depth > settings_.max_depth) return std::unexpected(folder_depth_limit_error());
    // A file URI needs an absolute path, so relative ones are not reported. The observer is called
    // before anything happens to the entry, and an error from it ends the run.
    if (settings_.observer && path.starts_with('/')) {
      char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      const std::string text = uri ? uri : path;
      g_free(uri);
      if (auto allowed = settings_.observer(text); !allowed) return allowed;
    }
    // Below the top a listed non-folder needs no status first: unlinkat without AT_REMOVEDIR
    // never follows a link nor removes a folder. On any refusal (a folder put there meanwhile,
    // a gone entry, a denial) the entry takes the full road, which answers as it always did.
    if (depth > 0 && listed && *listed != ItemKind::Folder) {
      // Asked again because the observer may have taken time or cancelled the run itself.
      if (auto stop = check_cancelled(); !stop) return stop;
      if (::unlinkat(dir, name.c_str(), 0) == 0) {
        if (settings_.removed) settings_.removed(path);
        return {};
      }
    }
    auto seen = stat_at(dir, name);
    if (!seen) return std::unexpected(seen.error());
    const bool folder = S_ISDIR(seen->st_mode);
    if (depth == 0) {
      // Only the chosen item has an expected identity; children are taken as their folder lists
      // them.
      if (settings_.expected && identity_of(*seen) != *settings_.expected)
        return std::unexpected(NodeError::failed(
            translate("Another item now has the staging folder's name. It was left in place.")));
      // Looks at the name itself and not through a link. A mount other than that of the containing
      // folder means the item is a mount point.
      auto mount = mount_identity_at(dir, name.c_str(), AT_SYMLINK_NOFOLLOW);
      if (!mount) return std::unexpected(mount.error());
      if (!root_.same_mount(*mount)) return std::unexpected(mount_point_refusal(path));
      // Without recursion a folder goes only if it is empty, as AT_REMOVEDIR fails on any other.
      if (folder && !settings_.recursive) return unlink_entry(dir, name, path, AT_REMOVEDIR);
    }
    if (!folder) return unlink_entry(dir, name, path, 0);
    return empty_and_remove(dir, name, path, *seen, depth);
  }

 private:
  NodeResult<void> check_cancelled() const {
    if (g_cancellable_is_cancelled(settings_.cancellable))
      return std::unexpected(NodeError::cancelled());
    return {};
  }

  NodeResult<void> unlink_entry(int dir, const std::string& name, const std::string& path,
                                int flags) const {
    if (auto stop = check_cancelled(); !stop) return stop;
    if (::unlinkat(dir, name.c_str(), flags) != 0) return std::unexpected(node_error_from_errno(errno));
    // Reported only after the removal has succeeded, so the callback never hears of an entry that
    // is still there.
    if (settings_.removed) settings_.removed(path);
    return {};
  }

  // The name in `dir` must still be the folder that is being emptied.
  static NodeResult<void> still_there(int dir, const std::string& name, const struct stat& seen) {
    auto now = stat_at(dir, name);
    if (!now) return std::unexpected(now.error());
    if (identity_of(*now) != identity_of(seen)) return std::unexpected(changed_during_deletion());
    return {};
  }

  NodeResult<void> empty_and_remove(int dir, const std::string& name, const std::string& path,
                                    const struct stat& seen, int depth) {
    // Opened without an expected identity and compared here, so that a mismatch gives the
    // deletion's own message. The comparison uses the descriptor, which rules out a folder swapped
    // in between the status and the opening.
    auto folder = open_folder_at(dir, name, std::nullopt);
    if (!folder) return std::unexpected(folder.error());
    struct stat opened{};
    if (::fstat(folder->get(), &opened) != 0) return std::unexpected(node_error_from_errno(errno));
    if (identity_of(opened) != identity_of(seen)) return std::unexpected(changed_during_deletion());
    // The empty name with AT_EMPTY_PATH asks about the open folder itself. This notices a mount
    // placed over the name since the status was taken, and mounts further down that the check in
    // entry does not look for.
    auto mount = mount_identity_at(folder->get(), "", AT_EMPTY_PATH);
    if (!mount) return std::unexpected(mount.error());
    if (!root_.same_mount(*mount)) {
      if (depth == 0) return std::unexpected(mount_point_refusal(path));
      return std::unexpected(NodeError::refused(translate_format(
          "A drive or share is mounted at {path}. Deleting never goes into another drive, so it "
          "stopped there. Unmount it first.",
          {{"path", shown_path(path)}})));
    }
    // The folder becomes the owner's alone, with write and search, so that its entries can go.
    if (settings_.make_writable)
      if (auto made = set_mode_where_kept(folder->get(), 0700); !made) return std::unexpected(made.error());
    // The whole list is read before the first removal, because what readdir returns for a folder
    // changed meanwhile is unspecified. It also means the listing's duplicate descriptor is closed
    // before the next level is opened.
    auto children = folder_entries(folder->get());
    if (!children) return std::unexpected(children.error());
    for (const ListedName& child : *children) {
      if (auto stop = check_cancelled(); !stop) return stop;
      // Repeated for every child, so when the folder is moved away or replaced the run stops at
      // the next child instead of emptying it elsewhere.
      if (auto same = still_there(dir, name, seen); !same) return same;
      // The first failure ends the whole run. Entries removed before it stay removed, and the
      // folders above are left in place.
      if (auto removed =
              entry(folder->get(), child.name, joined(path, child.name), depth + 1, child.kind);
          !removed)
        return removed;
    }
    if (auto stop = check_cancelled(); !stop) return stop;
    if (auto same = still_there(dir, name, seen); !same) return same;
    // An entry added since the listing makes this fail as a folder that is not empty, so newcomers
    // are not deleted.
    return unlink_entry(dir, name, path, AT_REMOVEDIR);
  }

  const TreeDeletion& settings_;
  MountIdentity root_;
};

// Empty parts are dropped: /a//b/ gives a and b, and / gives none. The views point into path,
// which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (std::string_view rest = path; !rest.empty();) {
    const auto slash = rest.find('/');
    if (const std::string_view part = rest.substr(0, slash); !part.empty()) parts.push_back(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return parts;
}

// The first mount point at or below `real` (the item's real path), in component order; `path`
// names the item in the texts.
NodeResult<void> refuse_mounts_under(const std::string& path, const std::string& real,
                                     const std::vector<std::string>& mount_points) {
  const auto top = components(real);
  std::optional<std::vector<std::string_view>> first;
  for (const std::string& mount_point : mount_points) {
    auto parts = components(mount_point);
    // Compares whole components, so a mount at /mnt/ab is not taken to lie below /mnt/a, as a
    // comparison of the texts would have it.
    if (parts.size() < top.size() || !std::equal(top.begin(), top.end(), parts.begin())) continue;
    // The smallest in component order is kept, so the answer does not depend on the order of the
    // mount table. A mount on the item itself sorts before those inside it.
    if (!first || std::ranges::lexicographical_compare(parts, *first)) first = std::move(parts);
  }
  if (!first) return {};
  if (first->size() == top.size()) return std::unexpected(mount_point_refusal(path));
  // The message extends the path the caller gave, not the resolved one. If /home/l leads to /data,
  // then for /home/l/x with a mount at /data/x/usb it names /home/l/x/usb.
  std::string inner = path;
  for (std::size_t i = top.size(); i < first->size(); ++i) inner = joined(inner, std::string((*first)[i]));
  return std::unexpected(inner_mount_refusal(inner));
}

std::optional<std::vector<std::string>> mount_points() {
  auto mounts = read_mountinfo();
  if (!mounts) return std::nullopt;
  std::vector<std::string> points;
  points.reserve(mounts->size());
  for (MountRecord& mount : *mounts) points.push_back(std::move(mount.mount_point));
  return points;
}

// Nothing when the mount table or the item's folder cannot be read (the walk itself still stops
// at another mount).
NodeResult<void> refuse_mounts_below(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const auto slash = path.rfind('/');
  // The root and names without a slash have no folder to resolve here and pass unchecked.
  if (slash == std::string::npos || slash + 1 >= path.size()) return {};
  const auto points = mount_points();
  if (!points) return {};
  const std::string parent = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  // Only the containing folder is resolved. The last component may be a link, and then the link
  // itself is what gets deleted, not its target.
  char* resolved = ::realpath(parent.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string real = resolved;
  ::free(resolved);
  return refuse_mounts_under(path, joined(real, name), *points);
}

// The system's own wording of the error; the kind stays the error's, so that a folder the user
// may not open is still offered to the administrator.
NodeError not_opened_for_deletion(const std::string& path, int number) {
  return NodeError{node_error_from_errno(number).kind,
                   translate_format("The folder {path} could not be opened for deletion. {error}",
                                    {{"path", shown_path(path)}, {"error", IoError::from_errno(number).description()}})};
}

// An O_PATH descriptor: removing entries needs write and search on the folder, not the right to
// list it.
NodeResult<UniqueFd> open_deletion_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(not_opened_for_deletion(path, errno));
  return UniqueFd(fd);
}

NodeResult<void> delete_in(const TreeDeletion& deletion, int dir, const std::string& name,
                           const std::string& path) {
  // The mount of the containing folder is the reference for the whole run.
  auto root = mount_identity_at(dir, "", AT_EMPTY_PATH);
  if (!root) return std::unexpected(root.error());
  return Deletion(deletion, *root).entry(dir, name, path, 0);
}

NodeResult<void> walk_below(int dir, const std::string& name, const struct stat& seen,
                            const TreeVisitor& visit, int depth, int max_depth) {
  // The visitor sees an entry before its children. Answering false skips what a folder holds and
  // goes on with the next entry; an error ends the walk.
  auto go_on = visit(dir, name, seen, depth);
  if (!go_on) return std::unexpected(go_on.error());
  if (!*go_on || !S_ISDIR(seen.st_mode)) return {};
  // Tested after the visit, so a folder at the deepest level is still shown to the visitor but not
  // entered.
  if (depth >= max_depth) return std::unexpected(folder_depth_limit_error());
  // Passing the identity makes the opening fail if another folder has taken the name since the
  // visitor saw it.
  auto folder = open_folder_at(dir, name, identity_of(seen));
  if (!folder) return std::unexpected(folder.error());
  auto names = folder_names(folder->get());
  if (!names) return std::unexpected(names.error());
  for (const std::string& child : *names) {
    auto status = stat_at(folder->get(), child);
    if (!status) {
      // The entry went away between the listing and this call, which is no error for a walk.
      if (status.error().kind == NodeError::Kind::NotFound) continue;
      return std::unexpected(status.error());
    }
    if (auto done = walk_below(folder->get(), child, *status, visit, depth + 1, max_depth); !done)
      return done;
  }
  return {};
}

// Counts `name` in `dir` and, for a folder, what it holds; the listing's kind spares a status
// of each entry.
bool count_entries_at(int dir, const std::string& name, std::optional<ItemKind> listed, int depth,
                      int max_depth, std::uint64_t& count) {
  if (depth > max_depth) return false;
  // Only the difference between folder and non-folder matters for counting, so links and special
  // files are noted as File.
  if (!listed) {
    auto status = stat_at(dir, name);
    if (!status) return false;
    listed = S_ISDIR(status->st_mode) ? ItemKind::Folder : ItemKind::File;
  }
  // Stays at the largest value instead of wrapping to 0.
  count = count == std::numeric_limits<std::uint64_t>::max() ? count : count + 1;
  if (*listed != ItemKind::Folder) return true;
  // Opening does not follow links, so a folder swapped for a link makes the count fail instead of
  // leaving the tree.
  auto folder = open_folder_at(dir, name, std::nullopt);
  if (!folder) return false;
  auto children = folder_entries(folder->get());
  if (!children) return false;
  for (const ListedName& child : *children)
    if (!count_entries_at(folder->get(), child.name, child.kind, depth + 1, max_depth, count)) return false;
  return true;
}

}  // namespace

// The item itself counts too: an empty folder gives 1 and one with two files gives 3. If any part
// cannot be read there is no result, since a partial count would look complete.
std::optional<std::uint64_t> count_local_tree(const std::string& path, int max_depth) {
  auto parent = open_parent_of(path);
  if (!parent) return std::nullopt;
  std::uint64_t count = 0;
  if (!count_entries_at(parent->first.get(), parent->second, std::nullopt, 0, max_depth, count))
    return std::nullopt;
  return count;
}

NodeResult<std::vector<std::string>> folder_names(int fd) {
  std::vector<std::string> names;
  auto read =
      read_folder(fd, [&](std::string_view name, unsigned char) { names.emplace_back(name); });
  if (!read) return std::unexpected(read.error());
  return names;
}

NodeResult<struct stat> stat_at(int dir, const std::string& name) {
  struct stat status{};
  // A link gives its own status and not its target's, so walks do not treat a link to a folder as
  // a folder.
  if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(node_error_from_errno(errno));
  return status;
}

// Device and inode together tell items apart while they exist. An inode number may be used again
// once its item is gone.
ItemIdentity identity_of(const struct stat& status) noexcept {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

NodeError folder_depth_limit_error() {
  std::string text = translate("Folder nesting exceeds this build’s safety limit ({MAX_DEPTH}).");
  const std::string key = "{MAX_DEPTH}";
  if (auto at = text.find(key); at != std::string::npos)
    text.replace(at, key.size(), std::to_string(kMaxFolderDepth));
  return NodeError::failed(std::move(text));
}

// /a/b/ opens /a and gives the name b. The root and names without a slash give EINVAL. Links in
// the parent's path are followed; the last name is left for the caller to look at.
NodeResult<std::pair<UniqueFd, std::string>> open_parent_of(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  if (slash == std::string::npos || slash + 1 >= trimmed.size())
    return std::unexpected(node_error_from_errno(EINVAL));
  const std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(node_error_from_errno(errno));
  return std::pair{UniqueFd(fd), trimmed.substr(slash + 1)};
}

NodeResult<UniqueFd> open_folder_at(int dir, const std::string& name,
                                    std::optional<ItemIdentity> expected) {
  // O_NOFOLLOW refuses a link at the name itself. name should be a single component, since links
  // in earlier parts of a longer path would still be followed.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(node_error_from_errno(errno));
  UniqueFd folder(fd);
  if (expected) {
    struct stat status{};
    // The status comes from the descriptor, so it describes the folder that was opened, whatever
    // the name leads to by now.
    if (::fstat(fd, &status) != 0) return std::unexpected(node_error_from_errno(errno));
    if (identity_of(status) != *expected) return std::unexpected(changed_under_walk());
  }
  return folder;
}

// The path may lead through links, so it is resolved first, and the real folder is then opened by
// its last name and compared with seen. The result keeps the caller's spelling of the path,
// because parts_below_held matches later paths against that text.
NodeResult<HeldFolder> hold_folder(const std::string& path, ItemIdentity seen) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(node_error_from_errno(errno));
  const std::string real(resolved);
  std::free(resolved);
  // The root has no parent to open it from, so it is opened directly and checked in the same way.
  if (real == "/") {
    UniqueFd root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) return std::unexpected(node_error_from_errno(errno));
    struct stat status{};
    if (::fstat(root.get(), &status) != 0) return std::unexpected(node_error_from_errno(errno));
    if (identity_of(status) != seen) return std::unexpected(changed_under_walk());
    return HeldFolder{std::move(root), seen, path};
  }
  auto parent = open_parent_of(real);
  if (!parent) return std::unexpected(parent.error());
  auto folder = open_folder_at(parent->first.get(), parent->second, seen);
  if (!folder) return std::unexpected(folder.error());
  return HeldFolder{std::move(*folder), seen, path};
}

// Asks whether the path still leads to the held folder. It follows links, just as hold_folder
// resolved them. On false the open descriptor still refers to the folder first opened.
bool still_held(const HeldFolder& folder) {
  struct stat status{};
  return ::stat(folder.path.c_str(), &status) == 0 && identity_of(status) == folder.identity;
}

namespace {

// Kept per thread: a HeldWrites on one thread has no effect on work done on another, which has to
// set up its own.
thread_local std::shared_ptr<const HeldFolder> held_writes;
// While true, place_source reports a source that cannot be reached below the held folder; when
// false it may fall back to the plain path.
thread_local bool held_sources = true;
// The folder the last new file went into, kept open for the next file of the same folder.
struct KeptFolder {
  // Compared by address only. It has to be cleared whenever the held folder changes, or a new
  // folder at the same address would pass for the old one.
  const HeldFolder* held = nullptr;
  std::string parent;  // the path up to its last slash
  // Shared with the places handed out, so clearing the cache does not close a descriptor that one
  // of them still uses.
  std::shared_ptr<const UniqueFd> fd;
};
thread_local KeptFolder kept_folder;

NodeError left_the_held_folder() {
  return NodeError::failed(translate(
      "A folder inside the destination was replaced by a link or another drive while it was "
      "written, so nothing was written through it."));
}

}  // namespace

// The place's own folder comes first, then the shared one. With neither, name is the whole path,
// and AT_FDCWD makes the system calls take it as such.
int EntryPlace::dir() const noexcept {
  if (folder) return folder.get();
  return kept ? kept->get() : AT_FDCWD;
}

// The previous values are saved and put back by the destructor, so scopes may nest as long as they
// end in reverse order on the same thread.
HeldWrites::HeldWrites(std::shared_ptr<const HeldFolder> folder, bool sources_inside)
    : previous_(std::exchange(held_writes, std::move(folder))),
      previous_sources_(std::exchange(held_sources, sources_inside)) {
  kept_folder = {};
}

HeldWrites::~HeldWrites() {
  // Cleared before the held folder is let go, since it points to it.
  kept_folder = {};
  held_writes = std::move(previous_);
  held_sources = previous_sources_;
}

std::shared_ptr<const HeldFolder> HeldWrites::current() { return held_writes; }

namespace {

// The parts of `path` below the held folder, or none when the path is used as it is.
NodeResult<std::vector<std::string_view>> parts_below_held(const HeldFolder* held,
                                                           const std::string& path) {
  std::string_view base = held ? std::string_view(held->path) : std::string_view();
  while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
  std::vector<std::string_view> parts;
  // The path is used as it is when nothing is held, when it lies outside the held folder or when
  // it names that folder. With /dst held, /dst/a/b gives a and b, while /dstx/a gives none because
  // no slash follows the base.
  if (!held || base.empty() || !path.starts_with(base) || path.size() <= base.size() + 1 ||
      (path[base.size()] != '/' && base != "/"))
    return parts;
  for (std::string_view rest = std::string_view(path).substr(base.size()); !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // A .. part would lead out of the held folder, so such a path is refused and not shortened.
    if (part == "." || part == "..") return std::unexpected(node_error_from_errno(EINVAL));
    if (!part.empty()) parts.push_back(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  // Only slashes followed the base. This is an error, because an empty list tells the caller to
  // use the path directly.
  if (parts.empty()) return std::unexpected(node_error_from_errno(EINVAL));
  return parts;
}

NodeResult<UniqueFd> open_parent_below(const HeldFolder& held,
                                       const std::vector<std::string_view>& parts) {
  // A duplicate, because folder is replaced at each step down and then given to the caller, while
  // the held descriptor stays open.
  const int top = ::fcntl(held.fd.get(), F_DUPFD_CLOEXEC, 0);
  if (top < 0) return std::unexpected(node_error_from_errno(errno));
  UniqueFd folder(top);
  // Stops before the last part, which is the entry itself and need not exist yet.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto next = open_folder_at(folder.get(), std::string(parts[i]), std::nullopt);
    struct stat status{};
    if (!next) {
      // A missing folder keeps its own kind of error, which place_source tells apart. Any other
      // failure to open, such as a link in the way, is reported as having left the held folder.
      if (next.error().kind == NodeError::Kind::NotFound) return std::unexpected(next.error());
      return std::unexpected(left_the_held_folder());
    }
    if (::fstat(next->get(), &status) != 0) return std::unexpected(node_error_from_errno(errno));
    // A different device means another file system is mounted at this part.
    if (status.st_dev != held.identity.device) return std::unexpected(left_the_held_folder());
    folder = std::move(*next);
  }
  return folder;
}

}  // namespace

NodeResult<EntryPlace> place_entry(const std::string& path) {
  // Anything else made, renamed or removed may change the folders on the way.
  kept_folder = {};
  const HeldFolder* held = held_writes.get();
  auto parts = parts_below_held(held, path);
  if (!parts) return std::unexpected(parts.error());
  // The full path without a folder: dir() then gives AT_FDCWD.
  if (parts->empty()) return EntryPlace{UniqueFd(), path, {}};
  auto folder = open_parent_below(*held, *parts);
  if (!folder) return std::unexpected(folder.error());
  return EntryPlace{std::move(*folder), std::string(parts->back()), {}};
}

NodeResult<EntryPlace> place_new_file(const std::string& path) {
  const HeldFolder* held = held_writes.get();
  const auto slash = path.rfind('/');
  // When the last new file went into the same folder, its descriptor is used again without walking
  // the parts. The parent is compared as text, and an empty name, . and .. take the long way,
  // where they are handled.
  if (held != nullptr && kept_folder.held == held && slash != std::string::npos &&
      std::string_view(path).substr(0, slash) == kept_folder.parent &&
      slash + 1 < path.size() && path.compare(slash + 1, std::string::npos, ".") != 0 &&
      path.compare(slash + 1, std::string::npos, "..") != 0) {
    return EntryPlace{UniqueFd(), path.substr(slash + 1), kept_folder.fd};
  }
  kept_folder = {};
  auto parts = parts_below_held(held, path);
  if (!parts) return std::unexpected(parts.error());
  if (parts->empty()) return EntryPlace{UniqueFd(), path, {}};
  auto folder = open_parent_below(*held, *parts);
  if (!folder) return std::unexpected(folder.error());
  auto shared = std::make_shared<const UniqueFd>(std::move(*folder));
  std::string name(parts->back());
  // Remembered only when the path is exactly parent, slash and name. For /dst/a/f/ the last slash
  // does not end the parent, so nothing is kept.
  if (slash != std::string::npos && path.ends_with(name) && path.size() == slash + 1 + name.size())
    kept_folder = {held, path.substr(0, slash), shared};
  return EntryPlace{UniqueFd(), std::move(name), std::move(shared)};
}

NodeResult<EntryPlace> place_source(const std::string& path) {
  auto place = place_entry(path);
  // A source outside the held folder's care may be reached through a link, so with held_sources
  // false it falls back to the plain path. A source that is missing stays an error.
  if (place || held_sources || place.error().kind == NodeError::Kind::NotFound) return place;
  return EntryPlace{UniqueFd(), path, {}};
}

NodeResult<void> set_mode_where_kept(int fd, std::uint32_t mode) {
  for (;;) {
    if (::fchmod(fd, mode) == 0) return {};
    if (errno == EINTR) continue;
    // Saved because fstat below may overwrite errno.
    const int number = errno;
    struct stat status{};
    // These errors on an item the user owns mean that the file system does not keep modes, so the
    // call counts as done. For another owner's item the error stands.
    if ((number == EPERM || number == EOPNOTSUPP || number == ENOSYS) && ::fstat(fd, &status) == 0 &&
        status.st_uid == ::geteuid())
      return {};
    return std::unexpected(node_error_from_errno(number));
  }
}

NodeResult<UniqueFd> open_placed_folder(const std::string& path) {
  auto place = place_entry(path);
  if (!place) return std::unexpected(place.error());
  return open_folder_at(place->dir(), place->name, std::nullopt);
}

NodeResult<void> remove_tree_at(int dir, const std::string& name,
                                std::optional<ItemIdentity> expected, int max_depth) {
  TreeDeletion deletion;
  deletion.expected = expected;
  deletion.max_depth = max_depth;
  // The bare name also serves as the path in messages. As it is relative, the observer step in
  // entry is skipped.
  return delete_in(deletion, dir, name, name);
}

NodeResult<void> delete_entry_at(const TreeDeletion& deletion, int dir, const std::string& name,
                                 const std::string& path) {
  return delete_in(deletion, dir, name, path);
}

NodeResult<void> refuse_mounts_at_or_below(const std::string& path) { return refuse_mounts_below(path); }

NodeResult<DeletionRoot> open_deletion_root(int dir, const std::string& name,
                                            const std::string& path) {
  // Only a single component is accepted, so the entry opened lies directly in dir.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::unexpected(NodeError::failed(translate("Choose a file or folder to delete.")));
  const int fd = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(not_opened_for_deletion(path, errno));
  DeletionRoot root;
  root.fd = UniqueFd(fd);
  if (::fstat(fd, &root.status) != 0) return std::unexpected(node_error_from_errno(errno));
  auto mount = mount_identity_at(fd, "", AT_EMPTY_PATH);
  if (!mount) return std::unexpected(mount.error());
  root.mount = *mount;
  root.path = path;
  // The folder that is open, not whatever the path leads to by now.
  std::error_code error;
  const auto real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (!error && real.is_absolute()) root.real_path = real.string();
  // Read once for the root, so all entries deleted through it are checked against this one
  // reading. Mounts made later are left to the walk's own check.
  root.mount_points = mount_points();
  return root;
}

NodeResult<void> refuse_mounts_in_root(const DeletionRoot& root, const std::string& name) {
  // Without the real path or the mount table there is no check in advance; the walk still compares
  // mounts as it goes.
  if (!root.real_path || !root.mount_points) return {};
  return refuse_mounts_under(joined(root.path, name), joined(*root.real_path, name),
                             *root.mount_points);
}

NodeResult<void> delete_root_entry(const TreeDeletion& deletion, const DeletionRoot& root,
                                   const std::string& name) {
  // Done before anything is removed. A mount deep inside would otherwise stop the run only after
  // the entries before it were gone.
  if (auto clear = refuse_mounts_in_root(root, name); !clear) return clear;
  return Deletion(deletion, root.mount).entry(root.fd.get(), name, joined(root.path, name), 0);
}

// The path is judged by its text before anything is opened: it must be absolute, name something
// below the root and contain no .. part. Then /a/b/ is split into the folder /a and the name b.
NodeResult<void> delete_tree_at_path(const TreeDeletion& deletion, const std::string& path) {
  if (path.empty()) return std::unexpected(NodeError::failed(translate("Filesystem roots cannot be deleted.")));
  if (!path.starts_with('/'))
    return std::unexpected(
        NodeError::failed(translate("Open the actual folder before deleting its contents.")));
  const std::vector<std::string_view> parts = components(path);
  if (parts.empty())
    return std::unexpected(NodeError::failed(translate("Filesystem roots cannot be deleted.")));
  if (parts.back() == "." || parts.back() == "..")
    return std::unexpected(NodeError::failed(translate("Choose a file or folder to delete.")));
  if (std::ranges::find(parts, std::string_view("..")) != parts.end())
    return std::unexpected(
        NodeError::failed(translate("Open the actual folder before deleting its contents.")));
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  const std::string parent = slash == 0 ? "/" : trimmed.substr(0, slash);
  auto folder = open_deletion_folder(parent);
  if (!folder) return std::unexpected(folder.error());
  return delete_in(deletion, folder->get(), trimmed.substr(slash + 1), path);
}

NodeResult<void> delete_local_item(
    const std::string& path, ItemKind kind, GCancellable* cancellable,
    const std::function<NodeResult<void>(const std::string& uri)>& observer) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  // Comes before the deletion so that a mount inside the item refuses it while everything is still
  // in place.
  if (auto refused = refuse_mounts_below(path); !refused) return refused;
  TreeDeletion deletion;
  deletion.cancellable = cancellable;
  deletion.observer = observer;
  deletion.max_depth = kMaxFolderDepth;
  deletion.make_writable = false;
  // An unknown kind counts as a folder. For a kind known to be something else, a folder now found
  // at the name goes only if it is empty.
  deletion.recursive = kind == ItemKind::Folder || kind == ItemKind::Unknown;
  return delete_tree_at_path(deletion, path);
}

NodeResult<void> walk_tree_at(int dir, const std::string& name, const TreeVisitor& visit,
                              int max_depth) {
  // A missing top item is an error, unlike a child that vanishes during the walk.
  auto status = stat_at(dir, name);
  if (!status) return std::unexpected(status.error());
  return walk_below(dir, name, *status, visit, 0, max_depth);
}

// Returns the names in runs of up to 1000, each sorted by inode number, so the list as a whole is
// in no overall order. Cancelling or a read error gives nothing at all, never a partial list.
std::optional<std::vector<ListedName>> list_local_entries(const std::string& path,
                                                          GCancellable* cancellable,
                                                          FolderStamp* stamp) {
  constexpr std::size_t kRun = 1000;
  struct Closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, Closer> folder(::opendir(path.c_str()));
  if (!folder) return std::nullopt;
  if (stamp != nullptr) {
    // The clock, then the status: a change after the status gets a time no earlier than the
    // clock's less one tick, so it shows in the folder's times.
    struct statfs system {};
    if (::clock_gettime(CLOCK_REALTIME, &stamp->taken) != 0 ||
        ::fstat(::dirfd(folder.get()), &stamp->status) != 0 ||
        ::fstatfs(::dirfd(folder.get()), &system) != 0)
      return std::nullopt;
    stamp->fs_type = static_cast<long>(system.f_type);
  }
  struct Entry {
    ino_t inode;
    ListedName listed;
  };
  std::vector<ListedName> names;
  std::vector<Entry> run;
  run.reserve(kRun);
  const auto flush = [&] {
    // Orders one run and moves its names to the result; the cleared run keeps its capacity for the
    // next.
    std::ranges::stable_sort(run, {}, &Entry::inode);
    for (Entry& entry : run) names.push_back(std::move(entry.listed));
    run.clear();
  };
  for (;;) {
    // A null cancellable counts as not cancelled. The test comes before each entry, so a huge
    // folder can be given up midway.
    if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      // A set errno means the listing broke off, so the names read so far are dropped.
      if (errno != 0) return std::nullopt;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    run.push_back({entry->d_ino, {std::string(name), kind_of_entry(entry->d_type)}});
    if (run.size() == kRun) flush();
  }
  // The last run is usually shorter than 1000 and has not been moved yet; an empty one does no
  // harm.
  flush();
  return names;
}

}  // namespace tw
