/*
 * Asks git for the status of one folder and folds the answer into a report with a single status
 * per direct child. run_git_status finds the repository root, lists the configured filter drivers,
 * then runs the status with the repository's drivers blanked and parses its records. The drivers
 * must be known first, because the status itself could start them. A failed run or a malformed
 * change record gives no report instead of a partial one.
 */
#include "tw-core/git/git_status.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>

#include "tw-core/base/gobject.hpp"
#include "tw-core/git/git_runner.hpp"

namespace tw {

namespace {

// Pieces between NUL bytes; `keep_empty` keeps empty pieces except one after the last NUL.
std::vector<std::string_view> split_nul(std::string_view text, bool keep_empty) {
  // For a, NUL, NUL, b, NUL the result is "a", "", "b" with keep_empty and "a", "b" without. The
  // pieces are views into text, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    if (keep_empty || end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::uint64_t signed_count(std::string_view part, char sign) {
  if (part.empty() || part.front() != sign) return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data() + 1, part.data() + part.size(), value);
  // The whole rest must be a number that fits: "+3" with sign '+' gives 3, while "+", "+3x" and
  // "-3" give 0.
  if (error != std::errc() || end != part.data() + part.size() || part.size() == 1) return 0;
  return value;
}

void read_header(std::string_view record, GitFolderReport& report) {
  if (!record.starts_with("# ")) return;
  // Branch names need not be UTF-8; this makes a valid, NUL-terminated copy of what follows the "#
  // ".
  GLibPtr<char> valid{g_utf8_make_valid(record.data() + 2, static_cast<gssize>(record.size() - 2))};
  const std::string_view text(valid.get());
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return;
  const std::string_view key = text.substr(0, space), value = text.substr(space + 1);
  if (value.empty()) return;
  if (key == "branch.oid") {
    // "(initial)" stands for a branch without commits, so there is no commit to show.
    report.commit = value == "(initial)" ? std::nullopt : std::optional<std::string>(value);
  } else if (key == "branch.head") {
    report.branch = value == "(detached)" ? std::nullopt : std::optional<std::string>(value);
  } else if (key == "branch.ab") {
    // The value "+2 -1" gives 2 ahead and 1 behind.
    const std::size_t gap = value.find(' ');
    const std::string_view ahead = value.substr(0, gap);
    const std::string_view behind = gap == std::string_view::npos ? std::string_view() : value.substr(gap + 1);
    report.ahead = signed_count(ahead, '+');
    report.behind = signed_count(behind.substr(0, behind.find(' ')), '-');
  }
}

GitStatusKind change_kind(char x, char y, bool rename_record) {
  // x is the index's letter and y the work tree's. The order of the tests decides mixed pairs:
  // "AD" is Deleted, "AM" is Added and ".M" is Modified.
  if (x == 'D' || y == 'D') return GitStatusKind::Deleted;
  if (x == 'A') return GitStatusKind::Added;
  if (x == 'R' || x == 'C' || y == 'R' || y == 'C') return GitStatusKind::Renamed;
  return rename_record ? GitStatusKind::Renamed : GitStatusKind::Modified;
}

void fold_entry(GitFolderReport& report, std::string_view prefix, std::string_view path, GitStatusKind kind) {
  // Paths count from the repository root. With the prefix "src/", a change to "src/a/b.c" marks
  // the child "a".
  if (!path.starts_with(prefix)) return;
  std::string_view rest = path.substr(prefix.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty()) return;
  std::string_view child = rest;
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    // An ignored item deeper down does not make its parent folder ignored. An ignored child folder
    // such as "build/" still counts, since its trailing slash is already gone.
    if (slash == 0 || kind == GitStatusKind::Ignored) return;
    child = rest.substr(0, slash);
  }
  auto [at, added] = report.children.try_emplace(std::string(child), kind);
  // The larger enumerator wins, so the declaration order of GitStatusKind is the order of
  // priority.
  if (!added) at->second = std::max(at->second, kind);
}

}  // namespace

std::optional<std::tuple<char, char, std::string_view>> split_porcelain_fields(std::string_view record,
                                                                            std::size_t fields) {
  // Only the leading fields are split, because the path may contain spaces: a record ending in "my
  // file.txt" keeps that name whole. The returned path is a view into record.
  std::size_t at = 0;
  std::string_view letters;
  for (std::size_t i = 0; i < fields; ++i) {
    const std::size_t space = record.find(' ', at);
    if (space == std::string_view::npos) return std::nullopt;
    if (i == 1) letters = record.substr(at, space - at);
    at = space + 1;
  }
  if (letters.size() < 2) return std::nullopt;
  return std::tuple{letters[0], letters[1], record.substr(at)};
}

std::optional<std::vector<std::string>> repository_filter_drivers(std::string_view output) {
  std::vector<std::string_view> pieces = split_nul(output, true);
  if (!output.empty() && output.back() == '\0' && !pieces.empty() && pieces.back().empty()) pieces.pop_back();
  // The output alternates between a scope and an entry, so an odd count means it is damaged or cut
  // short.
  if (pieces.size() % 2 != 0) return std::nullopt;
  std::vector<std::string> drivers;
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    const std::string_view scope = pieces[i], entry = pieces[i + 1];
    // Drivers of the user's and the system's own configuration are theirs to trust.
    if (scope == "system" || scope == "global") continue;
    // The entry is the key, a line feed and the value; a key set without a value has no line feed
    // and is taken whole.
    const std::string_view key = entry.substr(0, entry.find('\n'));
    if (!g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr) || !key.starts_with("filter."))
      return std::nullopt;
    const std::string_view rest = key.substr(7);
    // The driver's name may itself contain dots, so the last one ends it: "filter.my.tool.clean"
    // names "my.tool".
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view name = rest.substr(0, dot);
    // The name goes back to git in a -c option, where the first "=" ends the key; such a name
    // would set a different key and leave the driver on.
    if (name.find_first_of("\n=") != std::string_view::npos) return std::nullopt;
    if (std::find(drivers.begin(), drivers.end(), name) != drivers.end()) continue;
    // A driver's several keys count once. Beyond the limit the caller gives up, since a driver
    // left out of the list would stay switched on.
    if (drivers.size() == kMaxFilterDrivers) return std::nullopt;
    drivers.emplace_back(name);
  }
  return drivers;
}

std::vector<std::string> git_status_arguments(const std::vector<std::string>& drivers) {
  std::vector<std::string> args;
  // Settings given with -c override the repository's, and they must come before the word status.
  // The driver "x" gets empty values for filter.x.clean, filter.x.smudge and filter.x.process.
  for (const std::string& driver : drivers)
    for (const char* word : {"clean", "smudge", "process"}) {
      args.emplace_back("-c");
      args.push_back("filter." + driver + "." + word + "=");
    }
  // The parser depends on this form: -z separates records with NUL and leaves paths unquoted, and
  // the final "." limits the status to the folder git runs in.
  for (const char* a : {"--no-optional-locks", "-c", "core.quotepath=false", "-c", "core.fsmonitor=false", "-c",
                        "status.showUntrackedFiles=normal", "status", "--porcelain=v2", "--branch",
                        "--ignored=matching", "--untracked-files=normal", "--ignore-submodules=all", "-z", "--", "."})
    args.emplace_back(a);
  return args;
}

std::optional<GitFolderReport> parse_git_status(std::string_view output, std::string_view relative) {
  GitFolderReport report;
  const std::string prefix = relative.empty() ? std::string() : std::string(relative) + "/";
  // Dropping empty pieces makes record.front() valid below.
  const std::vector<std::string_view> records = split_nul(output, false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view record = records[i];
    switch (record.front()) {
      case '#': read_header(record, report); break;
      case '1':
      case '2': {
        const bool rename = record.front() == '2';
        // Eight fields precede the path of an ordinary change; a rename or copy has a ninth, its
        // score.
        const auto fields = split_porcelain_fields(record, rename ? 9 : 8);
        if (!fields) return std::nullopt;
        // A rename's next record is the path it had before.
        if (rename && ++i >= records.size()) return std::nullopt;
        const auto [x, y, path] = *fields;
        fold_entry(report, prefix, path, change_kind(x, y, rename));
        break;
      }
      case 'u': {
        const auto fields = split_porcelain_fields(record, 10);
        if (!fields) return std::nullopt;
        fold_entry(report, prefix, std::get<2>(*fields), GitStatusKind::Conflicted);
        break;
      }
      case '?':
      case '!':
        // The path starts after the mark and a space, so a shorter record has none.
        if (record.size() <= 2) return std::nullopt;
        fold_entry(report, prefix, record.substr(2),
                   record.front() == '?' ? GitStatusKind::Untracked : GitStatusKind::Ignored);
        break;
      default: return std::nullopt;
    }
  }
  return report;
}

std::optional<GitFolderReport> run_git_status(const std::filesystem::path& folder,
                                              const std::shared_ptr<std::atomic<bool>>& cancel) {
  const auto root = find_git_root(folder);
  if (!root || (cancel && cancel->load())) return std::nullopt;
  const std::filesystem::path normal = folder.lexically_normal();
  std::string relative;
  {
    // Comparing whole components keeps "/w/repo2" from passing as part of "/w/repo". For the root
    // "/w/repo" and the folder "/w/repo/src/lib/" relative becomes "src/lib"; for the root itself
    // it stays empty.
    auto f = normal.begin();
    for (auto r = root->begin(); r != root->end(); ++r, ++f) {
      if (r->empty()) continue;  // a trailing separator of the root
      if (f == normal.end() || *f != *r) return std::nullopt;
    }
    for (; f != normal.end(); ++f) {
      if (f->empty()) continue;
      if (!relative.empty()) relative += '/';
      relative += f->string();
    }
  }
  // The deadline is fixed once, so both git runs share the time.
  GitRunLimits limits{std::chrono::steady_clock::now() + kGitStatusDeadline, cancel.get()};
  // git config exits with 1 when no key matches; run_git then returns an empty string, which means
  // no drivers. For the status run below, exit code 1 is a failure again.
  limits.allow_exit_one = true;
  const auto config = run_git(
      GitCommand{folder, *root, {"--no-optional-locks", "config", "-z", "--show-scope", "--get-regexp", "^filter\\."}},
      limits);
  if (!config) return std::nullopt;
  const auto drivers = repository_filter_drivers(*config);
  if (!drivers) return std::nullopt;
  limits.allow_exit_one = false;
  const auto status = run_git(GitCommand{folder, *root, git_status_arguments(*drivers)}, limits);
  if (!status) return std::nullopt;
  auto report = parse_git_status(*status, relative);
  if (report) report->root = *root;
  return report;
}

}  // namespace tw
