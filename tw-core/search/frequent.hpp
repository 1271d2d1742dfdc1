// Folder visits and frequent roots: visit scores that halve every week, which visited folders
// count at all, and the plan that picks at most eight often opened folders as roots.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/drives/mount_table.hpp"
#include "tw-core/search/index_root.hpp"

namespace tw {

inline constexpr double kVisitHalfLife = 604'800;
inline constexpr double kVisitRepeatSeconds = 60;
inline constexpr std::size_t kVisitRowsKept = 256;
inline constexpr double kVisitDropBelow = 0.1;
inline constexpr double kFrequentAddScore = 4.0;
inline constexpr double kFrequentKeepScore = 1.5;
inline constexpr std::size_t kMaxFrequentRoots = 8;
inline constexpr double kFrequentSkipSeconds = 2'592'000;

struct FolderVisit {
  std::string uri;
  double score = 0;
  double updated = 0;
};

struct FrequentPlan {
  std::vector<std::string> to_add;     // best first
  std::vector<std::string> to_remove;  // weakest first
};

// A visit dated in the future decays by nothing.
[[nodiscard]] double decayed_visit_score(const FolderVisit& visit, double now);
// "file://" and the home folder's path, percent-encoded as the index stores addresses.
[[nodiscard]] std::string home_folder_uri();
// Local, neither the home folder nor above it, not hidden, not a system scratch folder, not on a network file
// system (every folder is, without a mount table).
[[nodiscard]] bool is_frequent_candidate(std::string_view uri, std::string_view home,
                                         const std::vector<MountedType>* mounts);
// `index_folder` is where the index lives: folder policies of covering roots are built with it.
[[nodiscard]] FrequentPlan plan_frequent_roots(std::span<const FolderVisit> visits,
                                               std::span<const std::string> present,
                                               std::span<const std::string> skips, bool budget_used,
                                               std::span<const IndexRoot> roots, double now,
                                               const std::filesystem::path& index_folder);

}  // namespace tw
