/*
 * Measures a folder tree by walking it depth first through a SizeProvider, adding up sizes on the
 * way back and keeping a bounded part of the tree to draw. run_size_scan picks the provider and
 * resolves a link given as the root; scan_size_tree then checks the request and hands the root to
 * a Scanner, whose scan_folder recurses. Counters, stop state and seen hard links are shared by
 * the whole recursion, so a stop set deep down also ends the work above it. Addresses that follow
 * from parent and name are dropped from nodes and rebuilt by size_node_uri, which must spell them
 * as the scan did.
 */
#include "tw-core/sizes/tree.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReportEvery = std::chrono::milliseconds(200);

std::string lower_name(const std::string& name) {
  // Lower-case ASCII is its own lower case, in every locale.
  if (std::ranges::none_of(name, [](char c) { return (c >= 'A' && c <= 'Z') || (c & 0x80) != 0; })) return name;
  GLibPtr<char> lower{g_utf8_strdown(name.c_str(), static_cast<gssize>(name.size()))};
  return lower ? std::string(lower.get()) : name;
}

// Size descending, then the lower-cased name (a prefix first), stable.
void sort_children(std::vector<SizeNode>& children) {
  // The lower-cased names are computed once, not at every comparison, and paired with the child's
  // index. The children stay in place until the sort is done, because the comparison reads their
  // sizes through that index.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) keys.emplace_back(lower_name(children[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const std::uint64_t sa = children[a.second].size, sb = children[b.second].size;
    if (sa != sb) return sa > sb;
    return a.first < b.first;
  });
  std::vector<SizeNode> sorted;
  sorted.reserve(children.size());
  for (const auto& key : keys) sorted.push_back(std::move(children[key.second]));
  children = std::move(sorted);
}

// A file waiting in its folder's heap: smaller size first, the larger name first among equals.
bool smaller_file(const SizeNode& a, const SizeNode& b) {
  if (a.size != b.size) return a.size < b.size;
  return a.name > b.name;
}

// A sub-folder met during a listing, held back until that listing closes. The identity goes to the
// provider with the address, so a folder swapped in the meantime is not measured in its place.
struct PendingFolder {
  SizeNode node;
  std::string uri;
  std::optional<FileId> identity;
};

class Scanner {
 public:
  Scanner(SizeProvider& provider, const ScanLimits& limits, GCancellable* cancellable, const ScanProgress& progress,
          std::optional<std::string> root_filesystem)
      : provider_(provider),
        limits_(limits),
        cancellable_(cancellable),
        progress_(progress),
        root_filesystem_(std::move(root_filesystem)),
        start_(Clock::now()),
        last_report_(start_) {}

  // An error only for the root when it delivered nothing.
  std::expected<void, ActionError> scan_folder(SizeNode& node, const std::string& uri, std::optional<FileId> identity,
                                               std::uint64_t depth, bool keep_details) {
    // Without details the capacity is 0: a file pushed on the heap is popped at once, and just the
    // byte and file totals remain.
    const std::size_t capacity = keep_details ? limits_.max_files_per_folder : 0;
    std::vector<SizeNode> heap;
    heap.reserve(keep_details ? std::min<std::uint64_t>(limits_.max_files_per_folder + 1, 1024) : 1);
    std::vector<PendingFolder> folders;
    std::uint64_t seen = 0, file_bytes = 0, file_count = 0, folded_bytes = 0, folded_count = 0;
    bool excluded_mark = false;
    // The standard heap puts its greatest element in front, so the reversed comparison puts the
    // smallest file there, ready to be evicted.
    auto heap_after = [](const SizeNode& a, const SizeNode& b) { return smaller_file(b, a); };
    std::string prefix = uri;
    if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');

    auto listed = provider_.list(uri, cancellable_, [&](const SizeEntry& entry) {
      if (g_cancellable_is_cancelled(cancellable_)) {
        stop_ = ScanOutcome::Cancelled;
        return VisitStep::Stop;
      }
      // Tested before the entry is counted: with max_items 3, a folder of exactly three entries
      // completes and a fourth entry stops the scan.
      if (items_scanned_ >= limits_.max_items || Clock::now() - start_ >= limits_.max_duration) {
        stop_ = ScanOutcome::ScanLimit;
        return VisitStep::Stop;
      }
      ++items_scanned_;
      ++seen;
      switch (entry.kind) {
        case SizeEntryKind::Folder:
          if (is_excluded_folder(entry, root_filesystem_)) {
            ++excluded_;
            excluded_mark = true;
          } else {
            folders.push_back({SizeNode{entry.name, address_apart(prefix, entry), {}, 0, 0, false, false,
                                        SizeNodeKind::Folder},
                               entry.uri, entry.file_id});
          }
          break;
        case SizeEntryKind::File: {
          if (!entry.size) {
            ++excluded_;
            excluded_mark = true;
            break;
          }
          // A further link to a file already counted adds no bytes, no item and no node, and does
          // not mark the folder partial. The set spans the whole tree, so the links may lie in
          // different folders.
          if (entry.file_id && entry.links > 1 && !hard_links_.insert(*entry.file_id).second) break;
          bytes_counted_ = saturating_add(bytes_counted_, *entry.size);
          file_bytes = saturating_add(file_bytes, *entry.size);
          ++file_count;
          heap.push_back(
              SizeNode{entry.name, address_apart(prefix, entry), {}, *entry.size, 1, false, false, SizeNodeKind::File});
          std::push_heap(heap.begin(), heap.end(), heap_after);
          // Holds the heap at the largest files seen so far. With capacity 2 and sizes 5, 9, 7,
          // the third push evicts 5, which moves into the folded totals.
          if (heap.size() > capacity) {
            std::pop_heap(heap.begin(), heap.end(), heap_after);
            folded_bytes = saturating_add(folded_bytes, heap.back().size);
            ++folded_count;
            heap.pop_back();
          }
          break;
        }
        case SizeEntryKind::Link:
        case SizeEntryKind::Special:
          ++excluded_;
          excluded_mark = true;
          break;
        case SizeEntryKind::Unreadable:
          ++unreadable_;
          excluded_mark = true;
          break;
      }
      return VisitStep::Continue;
    }, identity);

    if (!listed) {
      // Cancellation is tested first, so a listing that failed because of it is not counted as
      // unreadable. Otherwise a failure below the root, or after some entries arrived, keeps what
      // was gathered and marks the node partial.
      if (g_cancellable_is_cancelled(cancellable_)) {
        stop_ = ScanOutcome::Cancelled;
        node.partial = true;
      } else if (depth == 0 && seen == 0) {
        return std::unexpected(listed.error());
      } else {
        ++unreadable_;
        node.partial = true;
      }
    }

    node.partial = node.partial || excluded_mark;
    node.size = saturating_add(node.size, file_bytes);
    node.item_count = saturating_add(node.item_count, file_count);

    // Sub-folders are kept all together or not at all: with max_nodes 10, nodes_kept_ 8 and three
    // folders, none is kept, though they are still scanned for their totals. The nodes are
    // reserved before the recursion, so descendants cannot use up the places of folders already
    // promised here.
    const bool keep_folders = keep_details && nodes_kept_ + folders.size() <= limits_.max_nodes;
    if (keep_folders) nodes_kept_ += folders.size();
    // Each sub-folder is listed only after this folder's listing has closed: one folder open at
    // a time, however wide the tree.
    for (auto& pending : folders) {
      // The visitor runs once per entry, so a run of empty folders would never reach its checks;
      // cancellation and time are therefore tested again between sub-folders.
      if (stop_ == ScanOutcome::Running) {
        if (g_cancellable_is_cancelled(cancellable_)) stop_ = ScanOutcome::Cancelled;
        else if (Clock::now() - start_ >= limits_.max_duration) stop_ = ScanOutcome::TimeLimit;
      }
      if (stop_ != ScanOutcome::Running) {
        node.partial = true;
        continue;
      }
      // The root is depth 0. With max_depth 2 its sub-folders are listed and theirs are not. This
      // also bounds the recursion; a folder skipped here adds no size, item or node to its parent.
      if (depth + 1 >= limits_.max_depth) {
        ++excluded_;
        node.partial = true;
        continue;
      }
      SizeNode& child = pending.node;
      (void)scan_folder(child, pending.uri, pending.identity, depth + 1,
                        nodes_kept_ < limits_.max_nodes && keep_folders);
      node.partial = node.partial || child.partial;
      node.size = saturating_add(node.size, child.size);
      // The extra 1 is the sub-folder itself. Three files beside a sub-folder holding two give 3 +
      // (2 + 1) = 6; a node's own folder is not in its own count.
      node.item_count = saturating_add(node.item_count, saturating_add(child.item_count, 1));
      if (keep_folders) {
        node.children.push_back(std::move(child));
      } else {
        node.children_omitted = true;
        child = SizeNode{};
      }
    }

    if (keep_details) {
      // Largest first, because the loop below keeps a leading run of this order and folds the
      // rest.
      std::sort(heap.begin(), heap.end(), [](const SizeNode& a, const SizeNode& b) {
        if (a.size != b.size) return a.size > b.size;
        return a.name < b.name;
      });
      // One place is set aside for the SmallerFiles node. With max_nodes 10, nodes_kept_ 4 and
      // eight files in the heap, room is 5: five files are kept, three are folded, and nodes_kept_
      // ends at 4 + 5 + 1 = 10.
      const std::uint64_t used = nodes_kept_ + 1;
      const std::uint64_t room = limits_.max_nodes > used ? limits_.max_nodes - used : 0;
      const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(room, heap.size()));
      for (std::size_t i = 0; i < heap.size(); ++i) {
        if (i < kept) {
          node.children.push_back(std::move(heap[i]));
        } else {
          folded_bytes = saturating_add(folded_bytes, heap[i].size);
          ++folded_count;
        }
      }
      nodes_kept_ += kept;
      // One node stands for the files evicted from the heap and those that found no room, so the
      // children still add up to the folder's totals.
      if (folded_count > 0) {
        ++nodes_kept_;
        node.children.push_back(SizeNode{{}, {}, {}, folded_bytes, folded_count, false, false,
                                         SizeNodeKind::SmallerFiles});
      }
    } else if (file_count > 0) {
      node.children_omitted = true;
    }
    sort_children(node.children);

    // Reports are made as a folder is finished, at least 200 ms apart, so listing one very large
    // folder brings none until it and its sub-folders are done.
    if (Clock::now() - last_report_ >= kReportEvery) {
      last_report_ = Clock::now();
      if (progress_) progress_(items_scanned_, bytes_counted_);
    }
    return {};
  }

  ScanOutcome stop_ = ScanOutcome::Running;
  // nodes_kept_ starts at 1 for the root, which the caller creates.
  std::uint64_t items_scanned_ = 0, excluded_ = 0, unreadable_ = 0, bytes_counted_ = 0, nodes_kept_ = 1;
  Clock::time_point start() const { return start_; }

 private:
  SizeProvider& provider_;
  // Limits, progress, provider and cancellable are borrowed and must outlive the Scanner.
  const ScanLimits& limits_;
  GCancellable* cancellable_;
  const ScanProgress& progress_;
  std::optional<std::string> root_filesystem_;
  Clock::time_point start_, last_report_;
  std::unordered_set<FileId, FileIdHash> hard_links_;
  // A buffer reused by address_apart, so that spelling each entry's address need not allocate a
  // new string.
  std::string spelled_;

  // The entry's address, kept only when it is not the folder's and the name's.
  SizeNodeAddress address_apart(const std::string& prefix, const SizeEntry& entry) {
    spelled_.assign(prefix);
    append_escaped_path(spelled_, entry.name);
    return spelled_ == entry.uri ? SizeNodeAddress{} : SizeNodeAddress(entry.uri);
  }
};

}  // namespace

std::string SizeScanError::message() const {
  switch (kind) {
    case Kind::System: return system.message();
    case Kind::InvalidLocation: return detail;
    case Kind::WholeSmbServer: return translate("Open or select a share first, not the whole SMB server.");
    case Kind::LimitsNotPositive: return translate("Scan limits must be positive.");
    case Kind::NotADirectory: return translate("Select a directory, not a file or symbolic link.");
  }
  return detail;
}

bool is_excluded_folder(const SizeEntry& entry, const std::optional<std::string>& root_filesystem) {
  static constexpr std::array<std::string_view, 4> kSnapshots = {".snapshot", "#snapshot", ".snapshots", ".zfs"};
  if (std::ranges::find(kSnapshots, entry.name) != kSnapshots.end()) return true;
  if (entry.is_mount_point) return true;
  // A file system unknown on either side does not exclude the folder.
  return entry.filesystem_id && root_filesystem && *entry.filesystem_id != *root_filesystem;
}

std::string size_child_uri(std::string_view parent, std::string_view name) {
  std::string out(parent);
  if (out.empty() || out.back() != '/') out.push_back('/');
  append_escaped_path(out, name);
  return out;
}

std::string size_node_uri(const SizeNode& root, std::span<const std::size_t> path) {
  // The walk needs a root that carries its address, as scan_size_tree stores it. An empty path
  // then returns that address.
  if (root.own_uri.get() == nullptr) return {};
  std::string uri = *root.own_uri.get();
  const SizeNode* node = &root;
  for (const std::size_t index : path) {
    if (index >= node->children.size()) return {};
    node = &node->children[index];
    if (node->kind == SizeNodeKind::SmallerFiles) return {};
    // A stored address takes precedence over the name, and becomes the base for the nodes beneath
    // it.
    uri = node->own_uri.get() != nullptr ? *node->own_uri.get() : size_child_uri(uri, node->name);
  }
  return uri;
}

std::string scan_outcome_text(ScanOutcome outcome) {
  switch (outcome) {
    case ScanOutcome::TimeLimit: return translate("Time limit reached");
    case ScanOutcome::ScanLimit: return translate("Scan limit reached");
    case ScanOutcome::Excluded:
    case ScanOutcome::ExcludedEntries:
      return translate("Some links, mounts, snapshot collections or unreadable entries were excluded");
    case ScanOutcome::Cancelled: return translate("Cancelled by user");
    case ScanOutcome::Running:
    case ScanOutcome::Complete: break;
  }
  return {};
}

std::expected<SizeTree, SizeScanError> scan_size_tree(SizeProvider& provider, const ScanLimits& limits,
                                                      const std::string& location, GCancellable* cancellable,
                                                      const ScanProgress& progress) {
  // max_depth and max_files_per_folder may be 0: the root is still listed, but no sub-folder is
  // entered, or all files are folded.
  if (limits.max_items == 0 || limits.max_nodes == 0 || limits.max_duration <= std::chrono::nanoseconds(0))
    return std::unexpected(SizeScanError{SizeScanError::Kind::LimitsNotPositive, {}, {}});
  auto normal = normalise_location(location);
  if (!normal) return std::unexpected(SizeScanError{SizeScanError::Kind::InvalidLocation, {}, normal.error()});
  if (is_smb_server_address(*normal)) return std::unexpected(SizeScanError{SizeScanError::Kind::WholeSmbServer, {}, {}});
  auto root_entry = provider.stat(*normal, cancellable);
  if (!root_entry) return std::unexpected(SizeScanError::of(root_entry.error()));
  // Providers do not follow links, so a link to a folder is refused here unless the caller
  // resolved it, as run_size_scan does for local ones.
  if (root_entry->kind != SizeEntryKind::Folder)
    return std::unexpected(SizeScanError{SizeScanError::Kind::NotADirectory, {}, {}});

  // The clock starts here, after the root was read, so max_duration and the elapsed time cover the
  // walk alone.
  Scanner scanner(provider, limits, cancellable, progress, root_entry->filesystem_id);
  SizeTree tree;
  tree.root = SizeNode{root_entry->name, SizeNodeAddress(root_entry->uri), {}, 0, 0, false, false,
                       SizeNodeKind::Folder};
  if (auto scanned = scanner.scan_folder(tree.root, root_entry->uri, root_entry->file_id, 0, true); !scanned) {
    // A cancel may arrive after scan_folder made its own check; it then ends in a Cancelled tree,
    // not an error.
    if (!g_cancellable_is_cancelled(cancellable)) return std::unexpected(SizeScanError::of(scanned.error()));
    scanner.stop_ = ScanOutcome::Cancelled;
  }
  // A stop reason outranks exclusions in the outcome. Without one, a single skipped link is enough
  // for Excluded and a partial root.
  if (scanner.stop_ == ScanOutcome::Running) {
    if (scanner.unreadable_ > 0 || scanner.excluded_ > 0 || tree.root.partial) {
      tree.outcome = ScanOutcome::Excluded;
      tree.root.partial = true;
    } else {
      tree.outcome = ScanOutcome::Complete;
    }
  } else {
    tree.root.partial = true;
    tree.outcome = scanner.stop_;
  }
  tree.items_scanned = scanner.items_scanned_;
  tree.excluded = scanner.excluded_;
  tree.unreadable = scanner.unreadable_;
  tree.elapsed = Clock::now() - scanner.start();
  // Sent regardless of the 200 ms spacing, so the last report carries the final figures.
  if (progress) progress(tree.items_scanned, tree.root.size);
  return tree;
}

std::expected<std::unique_ptr<SizeProvider>, SizeScanError> size_provider_for(const std::string& location) {
  auto parts = parse_address(location);
  if (!parts) return std::unexpected(SizeScanError{SizeScanError::Kind::InvalidLocation, {}, parts.error()});
  if (location_scheme_kind(parts->scheme) != SchemeKind::Local) return std::make_unique<GioSizeProvider>();
  // The mount table is read for each new local provider, and a failed read fails the request,
  // since mount points could not be left out without it.
  auto points = scan_mount_points();
  if (!points) return std::unexpected(SizeScanError::of(points.error()));
  return std::make_unique<LocalSizeProvider>(std::move(*points));
}

std::expected<SizeTree, SizeScanError> run_size_scan(const std::string& location, GCancellable* cancellable,
                                                     const ScanProgress& progress) {
  auto normal = normalise_location(location);
  if (!normal) return std::unexpected(SizeScanError{SizeScanError::Kind::InvalidLocation, {}, normal.error()});
  auto provider = size_provider_for(*normal);
  if (!provider) return std::unexpected(provider.error());
  std::string target = *normal;
  if (dynamic_cast<LocalSizeProvider*>(provider->get()) != nullptr) {
    // A link given as the folder to measure is measured at the folder it names.
    if (auto path = location_to_local_path(target)) {
      struct stat own {}, followed {};
      // The lstat sees the link itself and the stat its target; both are needed to pick out links
      // that lead to a folder. If realpath fails, the target remains the link and scan_size_tree
      // refuses it.
      if (lstat(path->c_str(), &own) == 0 && S_ISLNK(own.st_mode) && ::stat(path->c_str(), &followed) == 0 &&
          S_ISDIR(followed.st_mode)) {
        if (GLibPtr<char> real{realpath(path->c_str(), nullptr)}) target = local_entry_uri(real.get());
      }
    }
  }
  return scan_size_tree(**provider, kDiskUsageScanLimits, target, cancellable, progress);
}

}  // namespace tw
