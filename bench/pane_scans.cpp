// The pane's two scans against the tools they stand beside (a plain program: it prints its
// figures and fails only when a result differs):
// - a folder size count against `du -s --apparent-size -B1` plus `find -type f | wc -l`
//   (the same bytes and file count; target at most 1.5x their time);
// - the disk-usage window's bounded scan against `du -sxb --apparent-size` (target at most
//   1.5x its time);
// - a Git status run (filter query and porcelain status) against the same two commands run
//   from a shell (target at most 1.1x plus 10 ms).
// Sizes: TW_BENCH_SIZE_FILES (default 100000) and TW_BENCH_GIT_FILES (default 100000).
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "bench/threads.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/git/git_status.hpp"
#include "tw-core/sizes/size_count.hpp"
#include "tw-core/sizes/tree.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::size_t env_count(const char* name, std::size_t fallback) {
  const char* value = g_getenv(name);
  return value != nullptr ? std::strtoull(value, nullptr, 10) : fallback;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool sh(const std::string& script) { return std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0; }

std::uint64_t number_from(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  unsigned long long value = 0;
  if (pipe != nullptr) {
    if (fscanf(pipe, "%llu", &value) != 1) value = 0;
    pclose(pipe);
  }
  return value;
}

template <typename F>
double timed(F run) {
  const auto start = Clock::now();
  run();
  return ms_since(start);
}

// Five interleaved rounds (peer, program, peer ...), in milliseconds: the load drifts between them.
struct Rounds {
  std::vector<double> ours, peer;
};
template <typename Ours, typename Peer>
Rounds interleaved(Ours ours, Peer peer) {
  Rounds r;
  for (int i = 0; i < 5; ++i) {
    r.peer.push_back(timed(peer));
    r.ours.push_back(timed(ours));
  }
  return r;
}

// Folders of 200 files each, with sizes that vary: d1 ... dN, each with an empty sub/ and files
// f1 ... f200, all empty but f1, f2 and f3, which hold d × 37 zero bytes. Made here on four
// threads: a shell loop of touch and head per folder took ten seconds a tree.
void make_tree(const fs::path& root, std::size_t files) {
  constexpr std::size_t per_folder = 200;
  const std::size_t folders = (files + per_folder - 1) / per_folder;
  fs::create_directories(root);
  const std::string zeros(folders * 37, '\0');
  bench::on_threads(folders, [&](std::size_t i) {
    const std::size_t d = i + 1;
    const fs::path folder = root / ("d" + std::to_string(d));
    fs::create_directories(folder / "sub");
    for (std::size_t f = 1; f <= per_folder; ++f) {
      std::ofstream file(folder / ("f" + std::to_string(f)), std::ios::binary);
      if (f <= 3) file.write(zeros.data(), static_cast<std::streamsize>(d * 37));
    }
  });
}

int size_scan(const fs::path& base) {
  const std::size_t files = env_count("TW_BENCH_SIZE_FILES", 100000);
  const fs::path root = base / "sizes";
  make_tree(root, files);
  char* uri = g_filename_to_uri(root.c_str(), nullptr, nullptr);
  const std::string address = uri;
  g_free(uri);
  tw::SizeCountResult result;
  std::uint64_t du = 0, find = 0;
  const Rounds rounds = interleaved([&] { result = tw::run_size_count(address, nullptr, {}); },
                                    [&] {
                                      du = number_from("du -s --apparent-size -B1 '" + root.string() + "'");
                                      find = number_from("find '" + root.string() + "' -type f | wc -l");
                                    });
  const double ours = bench::median_of(rounds.ours), tools = bench::median_of(rounds.peer);
  if (!result) {
    std::printf("folder size scan: failed: %s\n", result.error().message().c_str());
    return 1;
  }
  std::printf("folder size scan of %zu files: %.1f ms, du + find %.1f ms (medians of 5)\n", files, ours, tools);
  bench::paired_ratio_row("folder size scan / du + find", rounds.ours, rounds.peer, "<=1.5");
  std::printf("  bytes %llu (du %llu), files %llu (find %llu)\n", static_cast<unsigned long long>(result->size),
              static_cast<unsigned long long>(du), static_cast<unsigned long long>(result->files),
              static_cast<unsigned long long>(find));
  return result->size == du && result->files == find ? 0 : 1;
}

int disk_usage_scan(const fs::path& base) {
  const std::size_t files = env_count("TW_BENCH_SIZE_FILES", 100000);
  const fs::path root = base / "usage";
  make_tree(root, files);
  tw::GLibPtr<char> uri{g_filename_to_uri(root.c_str(), nullptr, nullptr)};
  const std::string address = uri.get();
  std::expected<tw::SizeTree, tw::SizeScanError> tree = std::unexpected(tw::SizeScanError{});
  const Rounds rounds = interleaved([&] { tree = tw::run_size_scan(address, nullptr, {}); },
                                    [&] { sh("du -sxb --apparent-size '" + root.string() + "'"); });
  if (!tree) {
    std::printf("disk usage scan: failed: %s\n", tree.error().message().c_str());
    return 1;
  }
  std::printf("disk usage scan of %zu files: %.1f ms, du %.1f ms (medians of 5)\n", files,
              bench::median_of(rounds.ours), bench::median_of(rounds.peer));
  bench::paired_ratio_row("disk usage scan / du -sxb --apparent-size", rounds.ours, rounds.peer, "<=1.5");
  return tree->outcome == tw::ScanOutcome::Complete && tree->items_scanned >= files ? 0 : 1;
}

int git_status(const fs::path& base) {
  const std::size_t files = env_count("TW_BENCH_GIT_FILES", 100000);
  const fs::path repo = base / "repo";
  make_tree(repo, files);
  if (!sh("cd '" + repo.string() + "' && git init -q -b main && git config user.email b@e && git config user.name b && "
          "git add -A && git commit -qm all && echo x >> d1/f1 && echo n > d1/new"))
    return 1;
  std::optional<tw::GitFolderReport> report;
  const std::string shell =
      "cd '" + repo.string() +
      "' && env -i PATH=\"$PATH\" HOME=\"$HOME\" LC_ALL=C GIT_OPTIONAL_LOCKS=0 sh -c 'git --no-optional-locks config -z "
      "--show-scope --get-regexp \"^filter\\.\" >/dev/null; git --no-optional-locks -c core.quotepath=false -c "
      "core.fsmonitor=false -c status.showUntrackedFiles=normal status --porcelain=v2 --branch --ignored=matching "
      "--untracked-files=normal --ignore-submodules=all -z -- . >/dev/null'";
  Rounds rounds = interleaved([&] { report = tw::run_git_status(repo, nullptr); }, [&] { sh(shell); });
  const double ours = bench::median_of(rounds.ours), tools = bench::median_of(rounds.peer);
  for (double& peer : rounds.peer) peer = peer * 1.1 + 10;
  if (!report) {
    std::printf("git status: no report\n");
    return 1;
  }
  std::printf("git status of %zu files: %.1f ms, shell %.1f ms (medians of 5), ratio %.2f\n", files, ours, tools,
              ours / tools);
  // The allowance is a tenth more than the shell and 10 ms for the program's own start of the run.
  bench::paired_ratio_row("git status / (1.1 x the same commands from a shell + 10 ms)", rounds.ours, rounds.peer,
                          "<=1");
  return report->children.contains("d1") ? 0 : 1;
}

}  // namespace

int main() {
  gchar* dir = g_dir_make_tmp("tw-bench-scans-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  const int sizes = size_scan(base);
  const int usage = disk_usage_scan(base);
  const int git = git_status(base);
  fs::remove_all(base);
  return sizes != 0 || usage != 0 || git != 0 ? 1 : 0;
}
