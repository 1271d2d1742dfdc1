// The Git status of a shown folder: the kind of each child, the branch or detached commit and
// the ahead and behind counts, read from two bounded `git` runs. Nothing here writes to the
// repository, and the drivers of the repository's own configuration are switched off.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tw {

// Ordered by weight: a folder takes the heaviest kind found below it.
enum class GitStatusKind : std::uint8_t {
  Ignored = 0,
  Untracked = 1,
  Added = 2,
  Renamed = 3,
  Deleted = 4,
  Modified = 5,
  Conflicted = 6,
};

struct GitFolderReport {
  std::filesystem::path root;
  std::optional<std::string> branch;  // none when HEAD is detached
  std::optional<std::string> commit;  // none without commits
  std::uint64_t ahead = 0;
  std::uint64_t behind = 0;
  std::unordered_map<std::string, GitStatusKind> children;  // child name (raw bytes) -> kind
  friend bool operator==(const GitFolderReport&, const GitFolderReport&) = default;
};

// The two status letters and the path of a "1", "2" or "u" record: the path is what follows
// `fields` space-separated fields.
[[nodiscard]] std::optional<std::tuple<char, char, std::string_view>> split_porcelain_fields(std::string_view record,
                                                                                            std::size_t fields);
// The filter drivers of the repository's own configuration from `git config -z --show-scope`;
// none for output that cannot be trusted (see the limits in the source).
[[nodiscard]] std::optional<std::vector<std::string>> repository_filter_drivers(std::string_view output);
inline constexpr std::size_t kMaxFilterDrivers = 64;
// The status query's arguments, with each driver's clean, smudge and process commands emptied.
[[nodiscard]] std::vector<std::string> git_status_arguments(const std::vector<std::string>& drivers);
// Reads porcelain v2 output into a report (without its root) for the folder at `relative`
// below the root ("" for the root itself); none for output of an unknown shape.
[[nodiscard]] std::optional<GitFolderReport> parse_git_status(std::string_view output, std::string_view relative);

// Both runs under one 2-second deadline. Blocking: run it on a worker thread. None means no
// status is shown, whatever the reason.
[[nodiscard]] std::optional<GitFolderReport> run_git_status(const std::filesystem::path& folder,
                                                            const std::shared_ptr<std::atomic<bool>>& cancel);
inline constexpr std::chrono::seconds kGitStatusDeadline{2};

}  // namespace tw
