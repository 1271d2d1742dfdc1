// normalise_location over the items of a large folder, against GLib making and parsing the URIs.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace {

// Built once, on the first call, and shared by both benchmarks, so they work through the same
// strings. Each benchmark calls this before its timed loop, which keeps the building out of the
// figures.
const std::vector<std::string>& typical_paths() {
  static const std::vector<std::string> paths = [] {
    const char* folders[] = {"/home/ann/Music/Albums/2019", "/home/ann/Documents/Work Projects",
                             "/home/ann/Pictures/Holiday 2024", "/srv/data/shared/reports",
                             "/home/ann/Downloads"};
    const char* names[] = {"track", "Quarterly report", "IMG_", "notes-final", "café menu"};
    const char* suffixes[] = {".mp3", ".pdf", ".jpg", ".txt", ".odt"};
    std::vector<std::string> out;
    out.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      // The three indexes step at different rates, so the combinations repeat only after 125
      // items, and the number keeps every path distinct. For i = 37: folder 2, name 2 and suffix 1
      // give "/home/ann/Pictures/Holiday 2024/IMG_37.pdf".
      out.push_back(std::string(folders[i % 5]) + "/" + names[(i / 5) % 5] + std::to_string(i) +
                    suffixes[(i / 25) % 5]);
    }
    return out;
  }();
  return paths;
}

void BM_NormaliseLocation(benchmark::State& state) {
  const auto& paths = typical_paths();
  for (auto _ : state) {
    for (const auto& path : paths) {
      auto result = tw::normalise_location(path);
      // Without this the compiler could drop work whose result is unused.
      benchmark::DoNotOptimize(result);
    }
  }
  // One iteration is a pass over the whole list, so 10 iterations count as 1,000,000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_NormaliseLocation)->Unit(benchmark::kMillisecond);

void BM_GlibFilenameToUriAndParse(benchmark::State& state) {
  const auto& paths = typical_paths();
  for (auto _ : state) {
    for (const auto& path : paths) {
      // g_filename_to_uri needs an absolute path, so every folder in the list starts with a slash.
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
      benchmark::DoNotOptimize(parsed);
      g_uri_unref(parsed);
      g_free(uri);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_GlibFilenameToUriAndParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // These strings must match the function names that BENCHMARK registers.
  return bench::run_with_ratios(argc, argv,
                                {{"normalise_location over a folder's items / GLib URIs made and parsed",
                                  "BM_NormaliseLocation", "BM_GlibFilenameToUriAndParse", ""}});
}
