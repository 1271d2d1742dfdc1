// One thread of our BLAKE3 against `b3sum --num-threads 1` on the same file, interleaved,
// medians of 7; also each SIMD variant on a buffer in memory.
#include "tw-core/blake3/blake3.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio.hpp"

namespace {

constexpr int kRuns = 7;
// 1 GiB, the size of both the buffer and the file. The in-memory figures hash the first 256 MiB of
// that buffer, so this must not go below 256 MiB.
constexpr std::size_t kSize = std::size_t{1} << 30;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Taken by value so that sorting leaves the caller's samples in round order, which the paired
// ratio needs. The list must not be empty; with 7 samples the answer is index 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Maps the file, as b3sum does, so both read the same pages from the cache; the pages are
// mapped in one go rather than fault by fault.
std::string hash_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  fstat(fd, &st);
  void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                   MAP_PRIVATE | MAP_POPULATE, fd, 0);
  // The mapping outlives its descriptor, so closing here is fine.
  close(fd);
  tw::Blake3Hasher h;
  h.update(static_cast<const std::uint8_t*>(map), static_cast<std::size_t>(st.st_size));
  munmap(map, static_cast<std::size_t>(st.st_size));
  return tw::blake3_hex(h.finalize());
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = (tmp && *tmp) ? tmp : "/tmp";
  const std::string path = dir + "/tw-bench-blake3.bin";
  {
    // Scoped so that the 1 GiB buffer is freed before the file rounds start.
    std::vector<std::uint8_t> buf(kSize);
    // Each byte is bits 24 to 31 of the product: i = 1 gives 0x9E, i = 2 gives 0x13C cut to 0x3C.
    for (std::size_t i = 0; i < kSize; ++i)
      buf[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) {
      std::fprintf(stderr, "bench-blake3: cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(f);

    for (auto b : {tw::Blake3Backend::Portable, tw::Blake3Backend::Sse41, tw::Blake3Backend::Avx2,
                   tw::Blake3Backend::Avx512}) {
      // A variant that is refused gets no line.
      if (!tw::blake3_set_backend(b)) continue;
      std::vector<double> t;
      for (int r = 0; r < 3; ++r) {
        const double t0 = now();
        (void)tw::blake3(std::span(buf.data(), std::size_t{256} << 20));
        t.push_back(now() - t0);
      }
      std::printf("blake3 %-8s in memory: %.2f GB/s\n",
                  std::string(tw::blake3_backend_name(b)).c_str(),
                  (256.0 * 1048576) / median(t) / 1e9);
    }
    // The loop leaves the last accepted variant set; this tries the widest first and stops at the
    // first accepted, for the file rounds.
    tw::blake3_set_backend(tw::Blake3Backend::Avx512) ||
        tw::blake3_set_backend(tw::Blake3Backend::Avx2) ||
        tw::blake3_set_backend(tw::Blake3Backend::Sse41);
  }
  const std::string cmd = "b3sum --num-threads 1 --no-names '" + path + "' > /dev/null";
  if (std::system("b3sum --version > /dev/null 2>&1") != 0) {
    std::printf("b3sum is not installed: no comparison\n");
    unlink(path.c_str());
    return 0;
  }
  std::vector<double> ours, theirs;
  (void)hash_file(path);  // warm the page cache
  for (int r = 0; r < kRuns; ++r) {
    double t0 = now();
    (void)hash_file(path);
    ours.push_back(now() - t0);
    // This time includes starting the shell and b3sum, which ours has no counterpart for.
    t0 = now();
    if (std::system(cmd.c_str()) != 0) return 1;
    theirs.push_back(now() - t0);
  }
  const double o = median(ours), t = median(theirs);
  std::printf("blake3 1 GiB file, one thread: ours %.3f s (%.2f GB/s), b3sum %.3f s (%.2f GB/s)\n",
              o, kSize / o / 1e9, t, kSize / t / 1e9);
  std::printf("blake3 speed relative to b3sum --num-threads 1: %.2fx\n", t / o);
  // Speed is the inverse of time, so b3sum's times go on top: 0.4 s against our 0.5 s gives 0.8,
  // just on target.
  bench::paired_ratio_row("blake3 speed, one thread / b3sum --num-threads 1", theirs, ours, ">=0.8");
  unlink(path.c_str());
  return 0;
}
