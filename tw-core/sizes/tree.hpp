// How much space a folder tree takes, within fixed bounds of entries, kept nodes, depth and
// time, keeping enough of the tree (each folder's sub-folders and largest files) to draw it.
// Links below the root are not followed, other file systems and snapshot collections are not
// entered; what is left out is counted. Blocking: run it on a worker.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/sizes/folder_size_result.hpp"
#include "tw-core/sizes/size_provider.hpp"

namespace tw {

struct ScanLimits {
  std::uint64_t max_items = 0;
  std::uint64_t max_nodes = 0;
  std::uint64_t max_depth = 0;  // folders at this depth below the root are not entered
  std::uint64_t max_files_per_folder = 0;
  std::chrono::nanoseconds max_duration{0};
};

// The disk-usage window's bounds.
inline constexpr ScanLimits kDiskUsageScanLimits{5'000'000, 400'000, 128, 200, std::chrono::seconds(1800)};

enum class SizeNodeKind : std::uint8_t { Folder, File, SmallerFiles };

// A node's address kept only where it does not follow from its parent's and its name (always
// for the root): a tree keeps hundreds of thousands of nodes, and most addresses would repeat
// their parent's.
class SizeNodeAddress {
 public:
  SizeNodeAddress() = default;
  explicit SizeNodeAddress(std::string uri) : uri_(std::make_unique<std::string>(std::move(uri))) {}
  SizeNodeAddress(const SizeNodeAddress& other)
      : uri_(other.uri_ ? std::make_unique<std::string>(*other.uri_) : nullptr) {}
  SizeNodeAddress(SizeNodeAddress&&) noexcept = default;
  SizeNodeAddress& operator=(const SizeNodeAddress& other) {
    if (this != &other) uri_ = other.uri_ ? std::make_unique<std::string>(*other.uri_) : nullptr;
    return *this;
  }
  SizeNodeAddress& operator=(SizeNodeAddress&&) noexcept = default;
  [[nodiscard]] const std::string* get() const { return uri_.get(); }
  friend bool operator==(const SizeNodeAddress& a, const SizeNodeAddress& b) {
    return a.uri_ ? b.uri_ && *a.uri_ == *b.uri_ : !b.uri_;
  }

 private:
  std::unique_ptr<std::string> uri_;
};

struct SizeNode {
  std::string name;  // empty for SmallerFiles
  SizeNodeAddress own_uri;  // see size_node_uri
  std::vector<SizeNode> children;
  std::uint64_t size = 0;
  std::uint64_t item_count = 0;
  bool partial = false;           // something beneath was left out
  bool children_omitted = false;  // counted in size and item_count, not kept as children
  SizeNodeKind kind = SizeNodeKind::Folder;
  friend bool operator==(const SizeNode&, const SizeNode&) = default;
};

struct SizeTree {
  SizeNode root;
  std::chrono::nanoseconds elapsed{0};
  std::uint64_t items_scanned = 0;
  std::uint64_t excluded = 0;
  std::uint64_t unreadable = 0;
  ScanOutcome outcome = ScanOutcome::Complete;
};

struct SizeScanError {
  enum class Kind : std::uint8_t { System, InvalidLocation, WholeSmbServer, LimitsNotPositive, NotADirectory };
  Kind kind = Kind::System;
  ActionError system;  // System
  std::string detail;  // InvalidLocation: the normaliser's or parser's message

  [[nodiscard]] static SizeScanError of(ActionError error) { return {Kind::System, std::move(error), {}}; }
  [[nodiscard]] std::string message() const;
  [[nodiscard]] bool cancelled() const {
    return kind == Kind::System && system.kind == ActionError::Kind::Cancelled;
  }
  friend bool operator==(const SizeScanError&, const SizeScanError&) = default;
};

// The address of a child named `name` in the folder at `parent`, as the size providers spell it
// for a plain name.
[[nodiscard]] std::string size_child_uri(std::string_view parent, std::string_view name);

// The address of the node that `path` (child indices) leads to from `root`; empty for a
// SmallerFiles node or a path that leaves the tree.
[[nodiscard]] std::string size_node_uri(const SizeNode& root, std::span<const std::size_t> path);

// (items scanned, bytes counted), from the scanning thread.
using ScanProgress = std::function<void(std::uint64_t, std::uint64_t)>;

[[nodiscard]] std::expected<SizeTree, SizeScanError> scan_size_tree(SizeProvider& provider, const ScanLimits& limits,
                                                                    const std::string& location,
                                                                    GCancellable* cancellable,
                                                                    const ScanProgress& progress);

// The worker body: the provider for the location's scheme, a local link to a folder resolved
// to the folder, the disk-usage bounds.
[[nodiscard]] std::expected<SizeTree, SizeScanError> run_size_scan(const std::string& location,
                                                                   GCancellable* cancellable,
                                                                   const ScanProgress& progress);

// The provider a scan or count of the location reads through (after normalising and parsing).
[[nodiscard]] std::expected<std::unique_ptr<SizeProvider>, SizeScanError> size_provider_for(
    const std::string& location);

// Whether a folder entry is one a scan or count leaves out: a snapshot collection, a mount
// point, or a folder on another file system than the root's.
[[nodiscard]] bool is_excluded_folder(const SizeEntry& entry, const std::optional<std::string>& root_filesystem);

// The note on how a scan ended; empty when there is nothing to say.
[[nodiscard]] std::string scan_outcome_text(ScanOutcome outcome);

[[nodiscard]] inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t sum = a + b;
  return sum < a ? UINT64_MAX : sum;
}

}  // namespace tw
