// Previous versions of an item six folders deep with 100 snapshots of its collection, against
// one stat(2) per path segment in every snapshot (what finding the same path there needs at
// the least).
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/versions/lookup.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kSnapshots = 100;
const std::vector<std::string> kSegments = {"a", "b", "c", "d", "e", "item.txt"};

fs::path g_root;
std::string g_item;

// live/a/b/c/d/e/item.txt and the same path in keep/snap-000 … keep/snap-099.
void make_layout() {
  char* made = g_dir_make_tmp("tw-bench-versions-XXXXXX", nullptr);
  g_root = made;
  g_free(made);
  auto write_item = [](const fs::path& top) {
    fs::path folder = top;
    for (std::size_t i = 0; i + 1 < kSegments.size(); ++i) folder /= kSegments[i];
    fs::create_directories(folder);
    std::ofstream(folder / kSegments.back()) << "text\n";
  };
  write_item(g_root / "live");
  for (int i = 0; i < kSnapshots; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "snap-%03d", i);
    write_item(g_root / "keep" / name);
  }
  fs::create_directories(g_root / "state");
  std::ofstream(g_root / "state" / "snapshot-sources.json")
      << R"([{"live":")" << (g_root / "live").string() << R"(","snapshots":")" << (g_root / "keep").string()
      << R"(","layout":"direct"}])";
  fs::path item = g_root / "live";
  for (const std::string& segment : kSegments) item /= segment;
  gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
  g_item = uri;
  g_free(uri);
}

void VersionLookup(benchmark::State& state) {
  tw::VersionsService service(g_root / "state");
  tw::GioVersionLister lister;
  for (auto _ : state) {
    auto found = tw::version_lookup(service, lister, g_item, false, nullptr);
    if (!found || found->versions.size() != kSnapshots) state.SkipWithError("the 100 versions are not found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(VersionLookup)->Unit(benchmark::kMillisecond);

void StatPerSegment(benchmark::State& state) {
  std::vector<std::string> snapshots;
  for (const auto& entry : fs::directory_iterator(g_root / "keep")) snapshots.push_back(entry.path().string());
  for (auto _ : state) {
    int found = 0;
    for (const std::string& snapshot : snapshots) {
      std::string path = snapshot;
      bool present = true;
      struct stat info{};
      for (const std::string& segment : kSegments) {
        path += '/';
        path += segment;
        if (stat(path.c_str(), &info) != 0) {
          present = false;
          break;
        }
      }
      found += present ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(StatPerSegment)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  make_layout();
  // Medians of ten shuffled rounds, the two figures taken in turn, each round a tenth of a second
  // (some ten lookups); the lookup itself stays under 50 ms.
  const int status = bench::run_with_ratios(
      argc, argv,
      {{"Versions of an item 6 deep, 100 snapshots / one stat per segment", "VersionLookup", "StatPerSegment", "<=4"}},
      10, 0.1);
  std::error_code ignored;
  fs::remove_all(g_root, ignored);
  return status;
}
