/*
 * Searches a folder tree directly, without a stored index, and sets watches on a tree. The search
 * goes breadth first through a queue of addresses: each listed child passes through one callback,
 * which notes subfolders to visit, looks into archives and tests for a match. Matches gather in
 * batches for the caller's sink, under one cap for the whole walk. Local folders are read by the
 * local lister where possible, and the rest through GIO. Both routines stop when their cancellable
 * is set.
 */
#include "tw-core/search/live_walk.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/local_listing.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/search/policy.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr std::string_view kSystemFolders[] = {"/bin",    "/boot", "/etc",  "/lib", "/lib32", "/lib64",
                                               "/libx32", "/opt",  "/sbin", "/snap", "/usr",  "/var"};

// A child folder held back until its parent is fully listed, so that siblings can be sorted before
// they join the queue.
struct Subfolder {
  std::optional<std::int64_t> modified;
  std::string uri;
  std::uint64_t depth;
};

// GLib reports a null cancellable as not cancelled, so callers may pass none.
bool cancelled(GCancellable* cancellable) { return g_cancellable_is_cancelled(cancellable) != FALSE; }

// Counts matches against the cap and hands full batches over; false once the cap stopped it.
class HitBatch {
 public:
  // Keeps a reference to the sink, which must outlive this object.
  HitBatch(std::uint64_t cap, const LiveWalkSink& sink) : cap_(cap), sink_(sink) {}
  bool add(Entry entry) {
    // The match that goes over the cap is refused, not stored. With a cap of 2, two matches do not
    // count as capped; the third one does.
    if (++hits_ > cap_) return false;
    batch_.push_back(std::move(entry));
    if (batch_.size() >= kLiveWalkBatch) flush();
    return true;
  }
  void flush() {
    // The exchange leaves an empty batch behind, ready for the next matches.
    if (!batch_.empty() && sink_) sink_(std::exchange(batch_, {}));
  }

 private:
  std::uint64_t cap_;
  const LiveWalkSink& sink_;
  std::uint64_t hits_ = 0;
  std::vector<Entry> batch_;
};

struct LocalWalkListing {
  std::optional<ActionError> error;
  bool any = false;  // a child was listed before the error
  bool capped = false;
};

// A local folder read without GIO's per-file work (the lister's own reading, whose entries
// equal GIO's, colour tags included); none for an address without a local path.
std::optional<LocalWalkListing> list_local_walk_folder(const std::string& address, bool skip_hidden,
                                                       GCancellable* cancellable,
                                                       const std::function<bool(Entry)>& consider) {
  if (!address.starts_with("file:")) return std::nullopt;
  const auto path = local_path_of_uri(address);
  if (!path) return std::nullopt;
  // The address is rebuilt from the path, so entries are listed under GLib's own escaping however
  // the folder was spelled. The string belongs to GLib and is released with g_free.
  std::unique_ptr<char, decltype(&g_free)> canonical(g_filename_to_uri(path->c_str(), nullptr, nullptr), g_free);
  if (!canonical) return std::nullopt;
  LocalWalkListing out;
  const bool done = list_local_folder(*path, canonical.get(), cancellable, [&](ListingMessage message) {
    if (auto* batch = std::get_if<ListingBatch>(&message)) {
      for (Entry& entry : batch->entries) {
        // Set before the hidden test: a folder with only hidden children still counts as read,
        // which matters when an error follows.
        out.any = true;
        if (skip_hidden && entry.is_hidden) continue;
        if (!consider(std::move(entry))) {
          out.capped = true;
          return false;
        }
      }
      return true;
    }
    if (auto* error = std::get_if<ActionError>(&message)) out.error = std::move(*error);
    return true;
  });
  // No result here sends the caller to the GIO route for the same folder.
  if (!done) return std::nullopt;
  return out;
}

// Names are lower-cased as the search's words are, as the shown folder's filter does.
std::string fold(std::string_view text) { return lowercase_text(text); }

}  // namespace

// Gives none for an address that does not parse, has a non-local scheme or has no path in GIO.
std::optional<std::string> local_path_of_uri(std::string_view uri) {
  const auto parts = parse_address(uri);
  if (!parts || location_scheme_kind(parts->scheme) != SchemeKind::Local) return std::nullopt;
  const std::string text(uri);
  Ref<GFile> file = Ref<GFile>::adopt(g_file_new_for_uri(text.c_str()));
  char* path = g_file_get_path(file.get());
  if (path == nullptr) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

// Watches folders breadth first, so when the limit is reached the levels nearest the top are the
// ones covered. Each way out returns the watcher's total for the tree group.
std::size_t watch_folder_tree(LiveWatcher& watcher, std::string_view folder, GCancellable* cancellable) {
  constexpr std::string_view kTree = "tree";
  const auto start = local_path_of_uri(folder);
  if (!start) return watcher.watch_count(kTree);
  struct stat top{};
  // stat follows a link, so the start folder may itself be one; the children below are checked
  // with lstat and may not.
  if (stat(start->c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return watcher.watch_count(kTree);
  std::deque<std::pair<std::string, std::uint64_t>> queue{{*start, 0}};
  while (!queue.empty()) {
    if (cancelled(cancellable) || watcher.watch_count(kTree) >= watcher.limit()) break;
    auto [path, depth] = std::move(queue.front());
    queue.pop_front();
    if (watcher.add_watch(kTree, policy_file_location(path))) continue;
    // A folder at the greatest depth has its own watch by now, but its children are not read.
    if (depth >= kLiveWalkMaxDepth) continue;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) continue;
    while (const dirent* child = readdir(dir)) {
      if (std::strcmp(child->d_name, ".") == 0 || std::strcmp(child->d_name, "..") == 0) continue;
      // The root is a special case so that "/" and "usr" join as "/usr", not "//usr".
      std::string below = path == "/" ? "/" + std::string(child->d_name) : path + "/" + child->d_name;
      struct stat st{};
      // Links are not followed, and another file system is not entered.
      if (lstat(below.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == top.st_dev)
        queue.emplace_back(std::move(below), depth + 1);
    }
    closedir(dir);
  }
  return watcher.watch_count(kTree);
}

// Matches whole path components: "/usr" and "/usr/lib" count, while "/usrlocal" does not, because
// the character after the prefix is not a slash.
bool is_system_folder(std::string_view path) {
  return std::ranges::any_of(kSystemFolders, [&](std::string_view folder) {
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
  });
}

IndexResult<std::vector<Entry>> search_archive_members(const LiveWalkArchives&, std::string_view,
                                                       const std::function<bool(std::string_view)>&,
                                                       GCancellable* cancellable) {
  if (cancelled(cancellable)) return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
  return std::vector<Entry>();
}

// Returns an error for a bad folder, a failed setup, cancellation or a top folder that cannot be
// listed. Trouble further down only shortens the results. Batches already sent to the sink stay
// sent even when the walk then ends in an error.
IndexResult<LiveWalkOutcome> walk_live_search(const LiveWalkRequest& request, GCancellable* cancellable,
                                              const LiveWalkSink& sink) {
  auto folder = normalise_location(request.folder);
  if (!folder) return std::unexpected(IndexError::invalid(std::move(folder.error())));
  auto mounts = mountinfo_path();
  if (!mounts) return std::unexpected(std::move(mounts.error()));
  // Decides more than the way of listing: subfolders, archives and contents are searched only when
  // the folder is local, so a network location gets its top level matched and nothing below.
  const bool local = !is_network_location(*folder, &*mounts);
  auto policy = IndexPolicy::create(*folder, std::filesystem::path(), *mounts);
  if (!policy) return std::unexpected(std::move(policy.error()));

  // Lives outside the loop because the cap counts matches over the whole walk, not per folder.
  HitBatch hits(request.cap, sink);
  std::deque<std::pair<std::string, std::uint64_t>> queue{{*folder, 0}};
  bool capped = false;
  while (!queue.empty() && !capped) {
    auto [address, depth] = std::move(queue.front());
    queue.pop_front();
    // Checked once per folder here; within a folder the cancellable is handed to the listing and
    // archive calls.
    if (cancelled(cancellable)) return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
    std::vector<Subfolder> subfolders;
    // One listed child: false once the cap stopped the walk.
    const auto consider = [&](Entry entry) {
      // Skipping links keeps the walk from looping back into a folder above. Whether the folder
      // itself matches is tested separately below, so a folder that is not entered can still be a
      // hit.
      if (request.include_subfolders && entry.kind == EntryKind::Directory && !entry.is_symlink && !entry.is_virtual &&
          local && depth < kLiveWalkMaxDepth && policy->allows(entry.uri, true)) {
        const auto path = local_path_of_uri(entry.uri);
        // An entry without a local path cannot be a system folder and is let through. The start
        // folder is not tested, only the folders found below it.
        if (request.search_system_folders || !path || !is_system_folder(*path))
          subfolders.push_back({entry.modified, entry.uri, depth + 1});
      }
      std::vector<Entry> members;
      // Archive members are collected before the entry is matched, because a match moves the entry
      // away and its address and name are needed here.
      if (request.archives && local && entry.kind == EntryKind::File && !entry.is_symlink &&
          request.archives->is_archive &&
          request.archives->is_archive(entry.name, entry.content_type.value_or(std::string()))) {
        const auto name_test = [&](std::string_view name) { return request.expression.matches(fold(name)); };
        // The walk's own cancellable: a new keystroke stops the archive read with the walk.
        auto found = request.archives->members
                         ? request.archives->members(entry.uri, name_test, cancellable)
                         : search_archive_members(*request.archives, entry.uri, name_test, cancellable);
        // An archive that cannot be read adds no members; its own name is still tested.
        if (found)
          for (Entry& member : *found)
            if (request.facets.matches(member)) members.push_back(std::move(member));
      }
      const bool facets_pass = request.facets.matches(entry);
      bool match = false;
      if (facets_pass) {
        match = request.expression.matches(fold(entry.name));
        // The item test runs only after the name has failed, which spares that work for items
        // already matched.
        if (!match && local && request.search_contents) match = request.expression.matches_item(entry);
      }
      // The archive goes ahead of its members and each one uses up the cap. With a cap of 3, a
      // matching archive with three matching members gives the archive and two members, and the
      // third member stops the walk.
      if (match && !hits.add(std::move(entry))) return false;
      for (Entry& member : members)
        if (!hits.add(std::move(member))) return false;
      return true;
    };
    // An empty result, for a network folder or from a local lister that declined, selects the GIO
    // branch below.
    auto listed = local ? list_local_walk_folder(address, request.skip_hidden, cancellable, consider)
                        : std::optional<LocalWalkListing>();
    bool complete = true;
    if (listed) {
      // As with GIO: a folder that cannot be opened fails the walk at the top and is skipped
      // below it; an error part way through keeps what was listed.
      if (listed->error && !listed->any) {
        // Asked first, so that a cancelled listing is reported as Cancelled and not as a folder
        // that failed.
        if (cancelled(cancellable)) return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
        if (depth == 0) return std::unexpected(IndexError::listing(std::move(*listed->error)));
        continue;
      }
      complete = !listed->error;
      capped = listed->capped;
    } else {
      Ref<GFile> dir = Ref<GFile>::adopt(g_file_new_for_uri(address.c_str()));
      GError* error = nullptr;
      Ref<GFileEnumerator> children = Ref<GFileEnumerator>::adopt(
          g_file_enumerate_children(dir.get(), entry_attributes(dir.get()).c_str(), G_FILE_QUERY_INFO_NONE, cancellable, &error));
      if (!children) {
        if (cancelled(cancellable)) {
          // GLib sets the error on cancellation too; it is freed before leaving.
          g_clear_error(&error);
          return std::unexpected(IndexError::of(IndexError::Kind::Cancelled));
        }
        if (depth == 0) return std::unexpected(IndexError::listing(gio_error_text(error)));
        g_clear_error(&error);
        continue;
      }
      for (;;) {
        GFileInfo* raw = g_file_enumerator_next_file(children.get(), cancellable, &error);
        // A null item means either the end or a failure, and only the error tells them apart.
        if (raw == nullptr) {
          if (error != nullptr) complete = false;
          g_clear_error(&error);
          break;
        }
        Ref<GFileInfo> info = Ref<GFileInfo>::adopt(raw);
        Ref<GFile> child = Ref<GFile>::adopt(g_file_enumerator_get_child(children.get(), raw));
        // Tested before the entry is built, so hidden items cost neither the conversion nor the
        // reading of colour tags.
        if (request.skip_hidden && item_is_hidden(child.get(), g_file_info_get_name(raw))) continue;
        Entry entry = Entry::from_file_info(child.get(), raw);
        read_colour_tags_into_entry(entry, child.get());
        if (!consider(std::move(entry))) {
          capped = true;
          break;
        }
      }
      g_file_enumerator_close(children.get(), nullptr, nullptr);
    }
    // Leaves without queueing subfolders; the matches still held are sent by the flush after the
    // loop.
    if (capped) break;
    // Newest first, with undated folders last: times 30, none and 50 become 50, 30, none. Equal
    // times keep their listing order. Only siblings are sorted, so the walk still goes level by
    // level.
    if (complete && request.newest_first && subfolders.size() >= 2)
      std::ranges::stable_sort(subfolders, [](const Subfolder& a, const Subfolder& b) {
        if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
        return a.modified.value_or(0) > b.modified.value_or(0);
      });
    // After a partial listing the matches found are kept, but the subfolders seen are not entered.
    if (complete)
      for (Subfolder& sub : subfolders) queue.emplace_back(std::move(sub.uri), sub.depth);
    // Sends a part-filled batch after each folder, so a few early matches do not wait for a full
    // one.
    hits.flush();
  }
  // Needed for the cap's early exit, which skips the flush at the end of the loop body.
  hits.flush();
  return LiveWalkOutcome{capped};
}

}  // namespace tw
