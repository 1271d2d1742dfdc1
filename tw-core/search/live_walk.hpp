// The live folder walk: a folder and its subfolders listed breadth first through GIO without
// the search cache, every item tested against the facets and the search expression (and on
// request its file text and the members of archives), matches handed over in batches.
// Blocking: runs on a worker thread.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/search/facets.hpp"
#include "tw-core/search/live_watcher.hpp"
#include "tw-core/search/search_expression.hpp"
#include "tw-core/search/statement.hpp"

namespace tw {

inline constexpr std::size_t kLiveWalkBatch = 128;
inline constexpr std::uint64_t kLiveWalkMaxDepth = 128;

// The members of one archive whose lower-cased base names pass the test; stops when the
// cancellable is cancelled.
using ArchiveMemberSearch = std::function<IndexResult<std::vector<Entry>>(
    std::string_view archive, const std::function<bool(std::string_view)>& name_test, GCancellable* cancellable)>;

struct LiveWalkArchives {
  std::string previews_folder;
  // Whether an item (name, content type) is read as an archive; the archive layer's test.
  std::function<bool(std::string_view name, std::string_view content_type)> is_archive;
  // The archive layer's reader; search_archive_members when empty.
  ArchiveMemberSearch members;
};

// Finds nothing: a walk that looks inside archives is handed the archive layer's reader.
[[nodiscard]] IndexResult<std::vector<Entry>> search_archive_members(
    const LiveWalkArchives& archives, std::string_view archive, const std::function<bool(std::string_view)>& name_test,
    GCancellable* cancellable);

struct LiveWalkRequest {
  // The search facets every match passes (the folder filter's own matcher).
  FacetMatcher facets;
  std::string folder;
  SearchExpression expression;
  std::optional<LiveWalkArchives> archives;
  std::uint64_t cap = std::numeric_limits<std::uint64_t>::max();
  bool skip_hidden = false;
  bool search_contents = false;
  bool include_subfolders = true;
  bool search_system_folders = false;
  bool newest_first = false;
};

struct LiveWalkOutcome {
  bool capped = false;
};

using LiveWalkSink = std::function<void(std::vector<Entry>)>;

// The mount table stands in for the system's in tests.
[[nodiscard]] IndexResult<LiveWalkOutcome> walk_live_search(const LiveWalkRequest& request, GCancellable* cancellable,
                                                            const LiveWalkSink& sink);

// The local path of a file address; none for other schemes.
[[nodiscard]] std::optional<std::string> local_path_of_uri(std::string_view uri);
// Registers the folder and its subfolders on the same file system under the root key "tree",
// down to 128 levels and up to the watcher's limit; gives the number of folders registered.
[[nodiscard]] std::size_t watch_folder_tree(LiveWatcher& watcher, std::string_view folder, GCancellable* cancellable);

// "/usr", "/etc" and the other system folders, and what lies below them.
[[nodiscard]] bool is_system_folder(std::string_view path);

}  // namespace tw
