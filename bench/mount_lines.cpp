// Reading 5,000 mount lines: the program's mountinfo reader against libmount's
// mnt_table_parse_file on the same file (a plain program; target at most 1.5x, ten rounds
// taken in turn in one run). It fails only when the two count different mounts.
// Size: TW_BENCH_MOUNT_LINES (default 5000).
#include <glib.h>
#include <libmount.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr int kParsesPerFigure = 20;

// Lines shaped as the kernel writes them, some with escaped spaces and optional fields.
std::string mount_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += std::to_string(100 + i) + " 1 0:" + n + " / /media/user/disk\\040" + n +
            " rw,nosuid,nodev,relatime shared:" + n + " - ext4 /dev/sd" + n + " rw,errors=remount-ro\n";
  }
  return text;
}

double ms_per_parse(const auto& parse) {
  const auto start = Clock::now();
  for (int i = 0; i < kParsesPerFigure; ++i) parse();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kParsesPerFigure;
}

}  // namespace

int main() {
  const char* size = g_getenv("TW_BENCH_MOUNT_LINES");
  const std::size_t lines = size != nullptr ? std::strtoull(size, nullptr, 10) : 5000;
  std::string folder = (fs::temp_directory_path() / "tw-bench-mounts-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 2;
  const fs::path file = fs::path(folder) / "mountinfo";
  std::ofstream(file) << mount_lines(lines);

  std::size_t ours_count = 0, theirs_count = 0;
  const auto ours = [&] {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto records = tw::parse_mountinfo(text);
    ours_count = records ? records->size() : 0;
  };
  const auto theirs = [&] {
    libmnt_table* table = mnt_new_table();
    theirs_count = mnt_table_parse_file(table, file.c_str()) == 0 ? std::size_t(mnt_table_get_nents(table)) : 0;
    mnt_unref_table(table);
  };
  std::vector<double> program, peer;
  for (int round = 0; round < kRounds; ++round) {
    peer.push_back(ms_per_parse(theirs));
    program.push_back(ms_per_parse(ours));
  }
  std::printf("%zu mount lines: ours %.2f ms, libmount %.2f ms (medians of %d rounds)\n", lines,
              bench::median_of(program), bench::median_of(peer), kRounds);
  bench::paired_ratio_row("mount lines / mnt_table_parse_file", program, peer, "<=1.5");
  fs::remove_all(folder);
  if (ours_count != lines || theirs_count != lines) {
    std::fprintf(stderr, "counted %zu and %zu of %zu mounts\n", ours_count, theirs_count, lines);
    return 1;
  }
  return 0;
}
