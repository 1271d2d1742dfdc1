// The properties windows' own work on large inputs, each against the system's tool for the same
// job: counting 100,000 files in 10,000 folders against du's apparent size plus its inode count,
// recursive Exact 0755 and Read-only over those files against chmod -R,
// one name hidden in a 10,000-line .hidden against dd conv=fsync plus mv of that list, and the
// facts of 1,000 selected files against stat of them.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_shell.hpp"
#include "benchmark_ratios.hpp"
#include "tw-core/permissions/permissions.hpp"
#include "tw-core/properties/hidden_list.hpp"
#include "tw-core/properties/item_facts.hpp"
#include "tw-core/sizes/size_count.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 10'000;
constexpr int kFilesEach = 10;
constexpr int kHiddenLines = 10'000;
constexpr int kSelected = 1'000;

struct Fixture {
  fs::path root;
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "tw-bench-properties-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    for (int f = 0; f < kFolders; ++f) {
      const fs::path folder = root / "tree" / ("folder " + std::to_string(f / 100)) / ("sub " + std::to_string(f));
      fs::create_directories(folder);
      for (int i = 0; i < kFilesEach; ++i) std::ofstream(folder / ("file " + std::to_string(i))) << "x";
    }
    fs::create_directories(root / "list");
    std::ofstream hidden(root / "list" / ".hidden");
    for (int i = 0; i < kHiddenLines; ++i) hidden << "hidden name " << i << "\n";
    fs::create_directories(root / "selected");
    for (int i = 0; i < kSelected; ++i) std::ofstream(root / "selected" / ("item " + std::to_string(i) + ".txt")) << "x";
  }
  ~Fixture() {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    bench::shell("chmod -R u+w " + bench::quoted(root));
    fs::remove_all(root, ec);
  }
};

const Fixture& fixture() {
  static const Fixture made;
  return made;
}

std::string uri_of(const fs::path& path) { return "file://" + path.string(); }

void change_tree(benchmark::State& state, tw::ModeChange mode) {
  const std::string top = uri_of(fixture().root / "tree");
  for (auto _ : state) {
    const auto outcome = tw::apply_permission_change(top, {.mode = mode, .recursive = true}, nullptr, nullptr);
    if (!outcome) return state.SkipWithError(outcome.error().message().c_str());
    // Back to writable between rounds, outside the timing.
    state.PauseTiming();
    bench::shell("chmod -R u+w " + bench::quoted(fixture().root / "tree"));
    state.ResumeTiming();
  }
}

void BM_CountTree(benchmark::State& state) {
  const std::string top = uri_of(fixture().root / "tree");
  for (auto _ : state) {
    const tw::SizeCountResult counted = tw::run_size_count(top, nullptr, {});
    if (!counted || counted->files != std::uint64_t(kFolders) * kFilesEach) return state.SkipWithError("wrong count");
  }
}
void BM_DuTree(benchmark::State& state) {
  const std::string tree = bench::quoted(fixture().root / "tree");
  const std::string command = "du -sxb --apparent-size " + tree + " >/dev/null && du -sx --inodes " + tree + " >/dev/null";
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("du failed");
}

void BM_ExactTree(benchmark::State& state) { change_tree(state, tw::ExactMode{0755}); }
void BM_ReadOnlyTree(benchmark::State& state) { change_tree(state, tw::ReadOnlyMode{true}); }
void BM_ChmodTree(benchmark::State& state) {
  const std::string command = "chmod -R 0755 " + bench::quoted(fixture().root / "tree");
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("chmod failed");
}

void BM_HideInList(benchmark::State& state) {
  const std::string list = (fixture().root / "list" / ".hidden").string();
  bool hidden = false;
  for (auto _ : state) {
    hidden = !hidden;
    if (auto done = tw::set_dot_hidden_listing(list, "one more", hidden); !done)
      return state.SkipWithError("the list could not be written");
  }
}
void BM_DdAndMove(benchmark::State& state) {
  const fs::path list = fixture().root / "list" / ".hidden";
  const std::string command = "dd if=" + bench::quoted(list) + " of=" + bench::quoted(list.string() + ".part") +
                              " conv=fsync status=none && mv " + bench::quoted(list.string() + ".part") + " " +
                              bench::quoted(list);
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("dd failed");
}

void BM_SelectedFacts(benchmark::State& state) {
  std::vector<std::string> locations;
  for (int i = 0; i < kSelected; ++i) locations.push_back(uri_of(fixture().root / "selected" / ("item " + std::to_string(i) + ".txt")));
  for (auto _ : state)
    for (const std::string& location : locations) {
      auto facts = tw::read_item_facts(location);
      if (!facts) return state.SkipWithError("a file could not be read");
      benchmark::DoNotOptimize(facts);
    }
}
void BM_StatSelected(benchmark::State& state) {
  const std::string command = "cd " + bench::quoted(fixture().root / "selected") + " && stat -- * >/dev/null";
  for (auto _ : state)
    if (!bench::shell(command)) return state.SkipWithError("stat failed");
}

BENCHMARK(BM_CountTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExactTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOnlyTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChmodTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HideInList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DdAndMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectedFacts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatSelected)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(
      argc, argv,
      {{"count 100000 files in 10000 folders / du", "BM_CountTree/real_time", "BM_DuTree/real_time", "<=1.5"},
       {"Exact 0755 over 100000 files / chmod -R", "BM_ExactTree/real_time", "BM_ChmodTree/real_time", "<=2"},
       {"Read-only over 100000 files / chmod -R", "BM_ReadOnlyTree/real_time", "BM_ChmodTree/real_time", "<=2"},
       {"hide in a 10000-line list / dd conv=fsync + mv", "BM_HideInList/real_time", "BM_DdAndMove/real_time", "<=1.5"},
       {"facts of 1000 selected files / stat", "BM_SelectedFacts/real_time", "BM_StatSelected/real_time", "<=3"}},
      10);
}
