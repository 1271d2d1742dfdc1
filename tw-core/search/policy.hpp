// Which locations below a root may enter the index (system folders, other mounted file
// systems, the index's own folder and build or snapshot folders stay out), and which
// locations are network locations. A policy belongs to one job on one thread.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/search/index_entry.hpp"
#include "tw-core/search/statement.hpp"

namespace tw {

class IndexPolicy {
 public:
  // Reads the mount table only for a root with a local path; the table given here stands in
  // for the system's (tests).
  [[nodiscard]] static IndexResult<IndexPolicy> create(
      std::string_view root, const std::filesystem::path& database_folder,
      std::optional<std::vector<MountedType>> mounts = std::nullopt);

  // Marker files are tested once per relative folder; the answers are kept.
  [[nodiscard]] bool allows(std::string_view location, bool is_folder);
  [[nodiscard]] const std::vector<std::string>& excluded() const { return excluded_; }
  [[nodiscard]] const std::string& root() const { return root_; }

 private:
  [[nodiscard]] bool skipped_by_rule(std::string_view key, std::string_view segment, std::string_view parent_key);
  std::string root_;
  std::vector<std::string> excluded_;
  Ref<GCancellable> cancellable_;
  std::map<std::string, bool, std::less<>> answers_;
};

// Links and virtual items dropped, locations normalised, and what the policy refuses left out.
[[nodiscard]] IndexResult<std::vector<IndexEntry>> filter_index_batch(IndexPolicy& policy,
                                                                      std::span<const IndexEntry> batch);
// Some non-empty piece below the root begins with ".".
[[nodiscard]] bool has_hidden_segment_below(std::string_view root, std::string_view location);
// The percent-decoded path of an address (bytes); empty when it does not parse.
[[nodiscard]] std::string location_path_text(std::string_view location);
// "file://" and the path with every byte but letters, digits and - . / _ ~ percent-encoded.
[[nodiscard]] std::string policy_file_location(std::string_view path);

// The mount points and types of /proc/self/mountinfo, read afresh.
[[nodiscard]] IndexResult<std::vector<MountedType>> mountinfo_path();

// Locations without a local path, and those on network file systems; without a mount table
// every location counts.
[[nodiscard]] bool is_network_location(std::string_view location, const std::vector<MountedType>* mounts);
[[nodiscard]] bool is_network_location_now(std::string_view location);

}  // namespace tw
