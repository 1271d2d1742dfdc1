// Copy speed against the system's own tools, interleaved, medians of several runs:
// one large file at each verification level against cp (with sync), many small files with
// four workers on memory storage against cp -r and rsync -a, and the speed limit's accuracy.
// The device's own write limit (dd with O_DIRECT) is printed beside them. The figures printed
// without a row (cp and Quick beside the large file, rsync -a and Quick beside the small files,
// the speed limit) take the first three rounds only.
//   TW_BENCH_BIG_MIB (default 512), TW_BENCH_SMALL_FILES (default 25000), TW_BENCH_RUNS (5),
//   TW_BENCH_DISK (default: the temporary folder), TW_BENCH_MEMORY (default /dev/shm).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glib.h>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "tw-core/transfer/execution.hpp"

namespace fs = std::filesystem;

namespace {

using bench::env_number;
using bench::env_text;
using bench::quoted;
using bench::seconds;
using bench::shell;

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

void our_copy(const fs::path& item, const fs::path& into, tw::CopyVerify verify,
              std::optional<unsigned> workers = std::nullopt, std::uint32_t limit = 0) {
  tw::TransferRun run;
  run.options = tw::CopyOptions::create(limit, verify);
  run.options.workers = workers;
  auto result = tw::transfer_items(
      run, {tw::TransferMode::Copy, tw::ExistingItemPolicy::Skip, tw::GioNode::from_path(into).uri()},
      {tw::GioNode::from_path(item).uri()});
  if (!result || !result->report.failures.empty()) std::fprintf(stderr, "our copy failed\n");
}

void make_file(const fs::path& path, std::size_t mib) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < mib; ++i) {
    for (char& c : block) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>(x >> 24);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

}  // namespace

int main() {
  const std::size_t big_mib = env_number("TW_BENCH_BIG_MIB", 512);
  const std::size_t small_count = env_number("TW_BENCH_SMALL_FILES", 25000);
  const std::size_t runs = std::max<std::size_t>(5, env_number("TW_BENCH_RUNS", 5));
  constexpr std::size_t kSideRounds = 3;
  const fs::path disk = fs::path(env_text("TW_BENCH_DISK", g_get_tmp_dir())) / "tw-bench-transfer";
  const fs::path memory = fs::path(env_text("TW_BENCH_MEMORY", "/dev/shm")) / "tw-bench-transfer";
  fs::remove_all(disk);
  fs::remove_all(memory);
  fs::create_directories(disk);
  fs::create_directories(memory);

  // The device's own limit.
  const double dd = seconds([&] {
    shell("dd if=/dev/zero of=" + quoted(disk / "dd.bin") + " bs=4M count=" +
          std::to_string(std::max<std::size_t>(1, big_mib / 4)) + " oflag=direct status=none");
  });
  fs::remove(disk / "dd.bin");
  std::printf("device (dd O_DIRECT, %zu MiB): %.1f MiB/s\n", big_mib, big_mib / dd);

  // One large file: Off, Quick, Full against cp, interleaved; sync is part of every run.
  const fs::path big = disk / "big.bin";
  make_file(big, big_mib);
  shell("sync");
  // A side figure, with no row of its own, runs in the first `rounds` rounds only.
  struct Peer {
    const char* name;
    std::function<void(const fs::path&)> run;
    std::vector<double> times;
    std::size_t rounds = SIZE_MAX;
  };
  std::vector<Peer> large = {
      {"cp", [&](const fs::path& to) { shell("cp " + quoted(big) + " " + quoted(to)); }, {}, kSideRounds},
      {"Off", [&](const fs::path& to) { our_copy(big, to, tw::CopyVerify::Off); }, {}},
      {"Quick", [&](const fs::path& to) { our_copy(big, to, tw::CopyVerify::Quick); }, {}, kSideRounds},
      {"Full", [&](const fs::path& to) { our_copy(big, to, tw::CopyVerify::Full); }, {}},
  };
  for (std::size_t r = 0; r < runs; ++r) {
    for (Peer& peer : large) {
      if (r >= peer.rounds) continue;
      const fs::path to = disk / "out";
      fs::create_directories(to);
      shell("sync; echo 1 > /proc/sys/vm/drop_caches 2>/dev/null || true");
      peer.times.push_back(seconds([&] {
        peer.run(to);
        shell("sync");
      }));
      fs::remove_all(to);
    }
  }
  const double cp_time = median(large[0].times);
  const double off_time = median(large[1].times);
  std::printf("\none %zu MiB file, medians (with sync):\n", big_mib);
  for (const Peer& peer : large)
    std::printf("  %-6s %7.2f s  %7.1f MiB/s  %.2fx cp  %.2fx Off  (%zu rounds)\n", peer.name, median(peer.times),
                big_mib / median(peer.times), median(peer.times) / cp_time,
                median(peer.times) / off_time, peer.times.size());
  bench::paired_ratio_row("copy of one " + std::to_string(big_mib) + " MiB file, Full verification / Off",
                          large[3].times, large[1].times, "<=2.5");
  fs::remove(big);

  // Many small files on memory storage, four workers.
  const fs::path tree = memory / "tree";
  for (std::size_t i = 0; i < small_count; ++i) {
    const fs::path folder = tree / ("d" + std::to_string(i / 1000));
    if (i % 1000 == 0) fs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i)), std::ios::binary) << std::string(4096, 'x');
  }
  std::vector<Peer> small = {
      {"cp -r", [&](const fs::path& to) { shell("cp -r " + quoted(tree) + " " + quoted(to / "tree")); }, {}},
      {"rsync -a", [&](const fs::path& to) { shell("rsync -a " + quoted(tree) + " " + quoted(to)); }, {}, kSideRounds},
      {"ours Off", [&](const fs::path& to) { our_copy(tree, to, tw::CopyVerify::Off, 4); }, {}},
      {"ours Quick", [&](const fs::path& to) { our_copy(tree, to, tw::CopyVerify::Quick, 4); }, {}, kSideRounds},
  };
  for (std::size_t r = 0; r < runs; ++r) {
    for (Peer& peer : small) {
      if (r >= peer.rounds) continue;
      const fs::path to = memory / "out";
      fs::create_directories(to);
      peer.times.push_back(seconds([&] { peer.run(to); }));
      fs::remove_all(to);
    }
  }
  std::printf("\n%zu files of 4 KiB on memory storage, medians:\n", small_count);
  for (const Peer& peer : small)
    std::printf("  %-10s %7.2f s  %.2fx cp -r  %.2fx rsync -a  (%zu rounds)\n", peer.name, median(peer.times),
                median(peer.times) / median(small[0].times), median(peer.times) / median(small[1].times),
                peer.times.size());
  bench::paired_ratio_row("copy of " + std::to_string(small_count) + " files of 4 KiB / cp -r", small[2].times,
                          small[0].times, "<=1.5");
  fs::remove_all(tree);

  // The speed limit: 64 MiB at 32 MiB/s should take 2 s.
  const fs::path limited = memory / "limited.bin";
  make_file(limited, 64);
  std::vector<double> limit_times;
  for (std::size_t r = 0; r < std::min(runs, kSideRounds); ++r) {
    const fs::path to = memory / "out";
    fs::create_directories(to);
    limit_times.push_back(seconds([&] { our_copy(limited, to, tw::CopyVerify::Off, std::nullopt, 32); }));
    fs::remove_all(to);
  }
  const double achieved = 64.0 / median(limit_times);
  std::printf("\nspeed limit 32 MiB/s: achieved %.2f MiB/s (%+.1f %%, median of %zu)\n", achieved,
              (achieved / 32.0 - 1.0) * 100.0, limit_times.size());
  fs::remove_all(disk);
  fs::remove_all(memory);
  return 0;
}
