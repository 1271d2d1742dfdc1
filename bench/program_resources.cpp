// The resource directories of 10,000 Windows programs, read as the icon reader starts (the
// headers, the section table, the root, icon-group and icon directories, and the list of its
// groups), against `wrestool -l` listing the same files (target at most 1x, ten rounds taken in
// turn in one run). It fails when a file gives no icon group.
// Sizes: TW_BENCH_PROGRAM_FILES (default 10,000).
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "tw-core/icon_files/pe_resources.hpp"
#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;

double ms_of(const auto& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A program with two icon groups of two images each, as small programs carry.
tw::testing::Bytes program(std::size_t n) {
  using tw::testing::Bytes;
  const Bytes small(40 + n % 7, 1), large(300, 2), other(80, 3), wide(120, 4);
  tw::testing::PeLayout layout;
  layout.types = {
      {14, true, {{1, {tw::testing::icon_group({{16, 16, 32, 1}, {0, 0, 32, 2}})}},
                  {2, {tw::testing::icon_group({{32, 32, 8, 3}, {48, 48, 32, 4}})}}}},
      {3, true, {{1, {small}}, {2, {large}}, {3, {other}}, {4, {wide}}}},
  };
  return tw::testing::build_pe(layout);
}

}  // namespace

int main() {
  const char* size = g_getenv("TW_BENCH_PROGRAM_FILES");
  const std::size_t count = size != nullptr ? std::strtoull(size, nullptr, 10) : 10000;
  if (!bench::has_program("wrestool")) {
    std::fprintf(stderr, "wrestool is not installed\n");
    return 77;
  }
  std::string folder = (fs::temp_directory_path() / "tw-bench-programs-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 2;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < count; ++i) {
    files.push_back((fs::path(folder) / std::format("p{:05}.exe", i)).string());
    tw::testing::write_file(files.back(), program(i));
  }
  // The names are short and expanded by the shell, so no single argument grows past the limit.
  const std::string listing = "cd " + bench::quoted(folder) + " && wrestool -l -- *.exe > /dev/null";
  std::string one;
  if (gchar* out = nullptr; g_spawn_command_line_sync(("wrestool -l " + files.front()).c_str(), &out, nullptr,
                                                       nullptr, nullptr)) {
    one = out != nullptr ? out : "";
    g_free(out);
  }
  if (one.find("--type=14") == std::string::npos) {
    std::fprintf(stderr, "wrestool lists no icon group in %s:\n%s\n", files.front().c_str(), one.c_str());
    fs::remove_all(folder);
    return 1;
  }

  std::size_t groups = 0, images = 0, refused = 0;
  const auto ours = [&] {
    groups = images = refused = 0;
    for (const std::string& file : files) {
      auto pe = tw::open_pe_resources(file);
      if (!pe) {
        ++refused;
        continue;
      }
      groups += tw::icon_group_ids(*pe).size();
      images += pe->icon_directory.size();
    }
  };
  const auto theirs = [&] { bench::shell(listing); };
  std::vector<double> program_ms, peer_ms;
  for (int round = 0; round < kRounds; ++round) {
    peer_ms.push_back(ms_of(theirs));
    program_ms.push_back(ms_of(ours));
  }
  std::printf("%zu programs' resource directories: ours %.1f ms, wrestool -l %.1f ms (medians of %d rounds; "
              "%zu groups, %zu icon entries)\n",
              count, bench::median_of(program_ms), bench::median_of(peer_ms), kRounds, groups, images);
  bench::paired_ratio_row("program resource directories / wrestool -l", program_ms, peer_ms, "<=1");
  fs::remove_all(folder);
  if (refused != 0 || groups != 2 * count) {
    std::fprintf(stderr, "%zu files refused, %zu groups of %zu\n", refused, groups, 2 * count);
    return 1;
  }
  return 0;
}
