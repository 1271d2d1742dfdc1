// The one way this program runs `git`: a cleaned, allow-listed environment, no pager, the
// repository's file-system monitor, hooks, credential helpers, filter drivers and transports
// switched off, no lazy fetch of a partial clone, no optional locks, and every run bounded by a
// deadline and an output cap. Blocking: call it off the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw {

inline constexpr std::size_t kGitOutputLimit = 4u * 1024u * 1024u;

struct GitCommand {
  std::filesystem::path work_folder;         // where git runs (the shown folder)
  std::optional<std::filesystem::path> root;  // the repository root, which git may not look above
  std::vector<std::string> arguments;         // after the fixed safety options
};

struct GitRunLimits {
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>* cancel = nullptr;
  std::size_t output_limit = kGitOutputLimit;
  bool allow_exit_one = false;
};

// The environment a git run gets: only allow-listed variables of ours, the rest dropped.
[[nodiscard]] std::vector<std::string> git_environment(const std::optional<std::filesystem::path>& root);
// The full argument vector: "git", the safety options, then the command's arguments, with
// --no-ext-diff and --no-textconv after the name of a diff, log or show.
[[nodiscard]] std::vector<std::string> git_argv(const GitCommand& command);
// The standard output, or none when git could not start, failed, was cancelled, passed the
// deadline (it is killed) or printed more than the limit.
[[nodiscard]] std::optional<std::string> run_git(const GitCommand& command, const GitRunLimits& limits);

// The folder holding ".git" at or above `folder`, on the folder's own local file system (never
// a network or FUSE mount), at most 64 folders up; none inside a ".git" folder.
[[nodiscard]] std::optional<std::filesystem::path> find_git_root(const std::filesystem::path& folder);

}  // namespace tw
