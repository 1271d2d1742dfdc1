// The disk-usage scan's peak memory on a tree ten times larger: 200,000 files in 20,000
// folders against 2,000,000 in 200,000, ten files a folder (target: the larger within 1.2x the
// peak RSS of the smaller). Each scan runs in a fresh process of this program, so the peak is
// the scan's own. A plain program: it prints its figures and fails only when a scan fails.
// Sizes: TW_BENCH_SCAN_FILES (default 200000; the larger tree has ten times as many);
// TW_BENCH_SCAN_DIR (default /dev/shm, where the trees cost memory, not disk).
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "bench/threads.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/sizes/tree.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::size_t env_count(const char* name, std::size_t fallback) {
  const char* value = g_getenv(name);
  return value != nullptr ? std::strtoull(value, nullptr, 10) : fallback;
}

// Folders of ten files, a hundred folders under each of the top ones, so that no folder
// holds more than a few thousand entries. The top folders are shared out among a few threads:
// the large tree's 2,200,000 entries took most of the run when made one by one.
bool make_tree(const fs::path& root, std::size_t files) {
  const std::size_t folders = (files + 9) / 10;
  std::atomic<bool> failed{false};
  bench::on_threads((folders + 99) / 100, [&](std::size_t top) {
    if (failed) return;
    for (std::size_t f = top * 100; f < std::min(folders, (top + 1) * 100); ++f) {
      const fs::path folder = root / ("t" + std::to_string(f / 100)) / ("d" + std::to_string(f % 100));
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) {
        failed = true;
        return;
      }
      for (int i = 0; i < 10; ++i) {
        const int fd = ::open((folder / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
          failed = true;
          return;
        }
        // A few bytes in some, so that the sizes differ.
        if (i < 3) (void)!::write(fd, "0123456789", static_cast<std::size_t>(i + 1));
        ::close(fd);
      }
    }
  });
  return !failed;
}

// Removes what make_tree made under `base`, the top folders shared out as they were made.
void remove_trees(const fs::path& base) {
  std::vector<fs::path> tops;
  std::error_code ec;
  for (const char* tree : {"small", "large"})
    for (const auto& entry : fs::directory_iterator(base / tree, ec)) tops.push_back(entry.path());
  bench::on_threads(tops.size(), [&](std::size_t i) {
    std::error_code ignored;
    fs::remove_all(tops[i], ignored);
  });
  fs::remove_all(base, ec);
}

// The peak resident size of one scan in its own process, in KiB; 0 when it failed.
long scan_peak_kib(const char* self, const fs::path& root) {
  tw::GLibPtr<char> uri{g_filename_to_uri(root.c_str(), nullptr, nullptr)};
  const char* argv[] = {self, "--scan", uri.get(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, self, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return usage.ru_maxrss;
}

int scan_only(const char* address) {
  auto tree = tw::run_size_scan(address, nullptr, {});
  if (!tree) {
    std::fprintf(stderr, "scan failed: %s\n", tree.error().message().c_str());
    return 1;
  }
  std::fprintf(stderr, "  scanned %llu items\n", static_cast<unsigned long long>(tree->items_scanned));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--scan") return scan_only(argv[2]);
  const std::size_t small = env_count("TW_BENCH_SCAN_FILES", 200000);
  const char* where = g_getenv("TW_BENCH_SCAN_DIR");
  const std::string pattern = std::string(where != nullptr ? where : "/dev/shm") + "/tw-bench-scan-memory-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (g_mkdtemp(dir.data()) == nullptr) {
    std::printf("scan memory: no folder for the trees\n");
    return 1;
  }
  const fs::path base = dir.data();
  int failed = 0;
  if (!make_tree(base / "small", small) || !make_tree(base / "large", small * 10)) {
    std::printf("scan memory: the trees could not be made\n");
    failed = 1;
  }
  // Two rounds in turn; the peaks barely move (by a hundredth over three rounds), the median
  // is taken.
  constexpr int kRounds = 2;
  std::vector<double> small_peaks, large_peaks;
  for (int round = 0; round < kRounds && failed == 0; ++round) {
    const long s = scan_peak_kib(argv[0], base / "small");
    const long l = scan_peak_kib(argv[0], base / "large");
    if (s == 0 || l == 0) failed = 1;
    small_peaks.push_back(static_cast<double>(s));
    large_peaks.push_back(static_cast<double>(l));
  }
  remove_trees(base);
  if (failed != 0) {
    std::printf("scan memory: a scan failed\n");
    return 1;
  }
  std::printf("scan peak RSS: %zu files %.1f MiB, %zu files %.1f MiB (medians of %d)\n", small,
              bench::median_of(small_peaks) / 1024, small * 10, bench::median_of(large_peaks) / 1024, kRounds);
  bench::paired_ratio_row("scan peak RSS, 10x the files / 1x", large_peaks, small_peaks, "<=1.2");
  return 0;
}
