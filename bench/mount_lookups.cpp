// Looking up the mount of a path in a table of 5,000 mounts that changes between calls: the
// program's read, mount_for_path, effective_fs_type and location_identity against libmount's
// mnt_table_parse_file plus its lookup of the mount holding the path (mnt_table_find_target on
// the path and each folder above it, as mnt_table_find_mountpoint does) on the same file (a
// plain program; target at most 1.5x, ten rounds taken in turn in one run, each a tenth of the
// calls). Two tables take
// turns so that no call can reuse the last one's reading. It fails only when a side finds no
// mount for the path.
// Sizes: TW_BENCH_MOUNT_LINES (default 5000), TW_BENCH_MOUNT_CALLS (default 1000: a call reads
// the whole table, about ten milliseconds a side, so a round of 100 takes about a second a side
// and the rounds' ratios still agree within a few hundredths).
#include <glib.h>
#include <libmount.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-core/drives/mount_facts.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;

// Lines shaped as the kernel writes them; the folder the lookups ask about is mounted among
// them, FUSE-served so that effective_fs_type has a driver to tell.
std::string mount_lines(std::size_t count, const std::string& asked, int variant) {
  std::string text = "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i == count / 2) {
      text += std::to_string(100 + i) + " 1 0:" + n + " / " + asked + " rw,nosuid shared:" + n +
              " - fuse.ntfs-3g /dev/sdb1 rw,user_id=0\n";
      continue;
    }
    text += std::to_string(100 + i) + " 1 0:" + n + " / /media/user/disk\\040" + n + (variant != 0 ? "b" : "") +
            " rw,nosuid,nodev,relatime shared:" + n + " - ext4 /dev/sd" + n + " rw,errors=remount-ro\n";
  }
  return text;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  const char* size = g_getenv("TW_BENCH_MOUNT_LINES");
  const std::size_t lines = size != nullptr ? std::strtoull(size, nullptr, 10) : 5000;
  const char* calls_text = g_getenv("TW_BENCH_MOUNT_CALLS");
  const std::size_t calls = calls_text != nullptr ? std::strtoull(calls_text, nullptr, 10) : 1000;
  const std::size_t per_round = std::max<std::size_t>(1, calls / kRounds);
  std::string folder = (fs::temp_directory_path() / "tw-bench-lookups-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 2;
  const fs::path asked = fs::path(folder) / "drive";
  fs::create_directories(asked / "inside");
  const std::string path = (asked / "inside").string();
  const fs::path tables[2] = {fs::path(folder) / "mountinfo-a", fs::path(folder) / "mountinfo-b"};
  for (int i = 0; i < 2; ++i) std::ofstream(tables[i]) << mount_lines(lines, asked.string(), i);

  std::size_t turn = 0;
  bool ours_found = true, theirs_found = true;
  const auto ours = [&] {
    const auto mounts = tw::parse_mountinfo(read_all(tables[turn++ % 2]));
    if (!mounts || tw::mount_for_path(*mounts, path) == nullptr) ours_found = false;
    const auto type = tw::effective_fs_type("fuse", path, mounts ? *mounts : std::vector<tw::MountRecord>{});
    if (type != "ntfs") ours_found = false;
    (void)tw::location_identity_in(mounts ? &*mounts : nullptr, path, true);
  };
  const auto theirs = [&] {
    libmnt_table* table = mnt_new_table();
    if (mnt_table_parse_file(table, tables[turn++ % 2].c_str()) != 0 ||
        mnt_table_find_mountpoint(table, path.c_str(), MNT_ITER_BACKWARD) == nullptr)
      theirs_found = false;
    mnt_unref_table(table);
  };
  const auto ms_for = [&](const auto& lookup) {
    const auto start = Clock::now();
    for (std::size_t i = 0; i < per_round; ++i) lookup();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> program, peer;
  for (int round = 0; round < kRounds; ++round) {
    peer.push_back(ms_for(theirs));
    program.push_back(ms_for(ours));
  }
  std::printf("%zu lookups in %zu mounts: ours %.1f ms, libmount %.1f ms a round of %zu (medians of %d rounds)\n",
              per_round * kRounds, lines, bench::median_of(program), bench::median_of(peer), per_round, kRounds);
  bench::paired_ratio_row("mount lookups / mnt_table_parse_file + mnt_table_find_mountpoint", program, peer, "<=1.5");
  fs::remove_all(folder);
  if (!ours_found || !theirs_found) {
    std::fprintf(stderr, "a side found no mount for %s (ours %d, libmount %d)\n", path.c_str(), ours_found,
                 theirs_found);
    return 1;
  }
  return 0;
}
