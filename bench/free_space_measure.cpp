// The free-space check's measure of a local tree of 20,000 small files in 100 folders before a
// copy: the descriptor walk against the same sums taken through GIO.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "benchmark_ratios.hpp"
#include "tw-core/transfer/limits.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesEach = 200;

// The tree of folders and files measured, made once; its destructor removes it at exit (an
// atexit handler registered while it was being made would run after it was gone).
struct MeasuredTree {
  fs::path top;
  MeasuredTree() {
    std::string pattern = (fs::temp_directory_path() / "tw-bench-measure-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    top = fs::path(pattern) / "top";
    for (int f = 0; f < kFolders; ++f) {
      const fs::path folder = top / ("folder " + std::to_string(f));
      fs::create_directories(folder);
      for (int i = 0; i < kFilesEach; ++i)
        std::ofstream(folder / ("file " + std::to_string(i) + ".txt")) << "some text";
    }
  }
  ~MeasuredTree() {
    std::error_code ec;
    fs::remove_all(top.parent_path(), ec);
  }
};

const fs::path& tree() {
  static const MeasuredTree made;
  return made.top;
}

template <auto Measure>
void measure(benchmark::State& state) {
  const tw::GioNode node = tw::GioNode::from_path(tree());
  int ticks = 0;
  for (auto _ : state) {
    auto sums = Measure(node, 0, nullptr, [&] { ++ticks; });
    // The regular files are counted, not the folders.
    if (!sums || sums->second != std::uint64_t(kFolders) * kFilesEach) {
      state.SkipWithError("wrong sums");
      return;
    }
    benchmark::DoNotOptimize(sums);
  }
}

void BM_MeasureByDescriptors(benchmark::State& state) { measure<&tw::measure_item>(state); }
void BM_MeasureThroughGio(benchmark::State& state) { measure<&tw::measure_gio_item>(state); }
BENCHMARK(BM_MeasureByDescriptors)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeasureThroughGio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Five shuffled rounds of a tenth of a second each: one or two measures of the tree a round.
  return bench::run_with_ratios(argc, argv,
                                {{"free-space measure 20000 files: descriptors / GIO",
                                  "BM_MeasureByDescriptors/real_time", "BM_MeasureThroughGio/real_time",
                                  "<1"}},
                                5, 0.1);
}
