// A keystroke in the address bar on a finished listing of 100,000 names: the completion
// candidates and the merge with the typed history, against a plain C loop over the same
// cached names that keeps the first twelve matches (the floor). The names are folded and
// ordered once per listing; that one-off cost is measured on its own. On a real folder of
// 100,000 entries, the first keystroke (the completion's slim read, preparing, suggestions)
// is measured against a GIO enumeration of names and types, with the slim read on its own.
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <cstring>
#include <format>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-app/window/address_completion.hpp"
#include "tw-app/window/crumb_menus.hpp"
#include "tw-core/location/typed/suggest.hpp"

namespace {

std::vector<tw::CompletionEntry> children(int count) {
  std::vector<tw::CompletionEntry> out;
  out.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) out.push_back({std::format("report-{:06d}.txt", i), i % 10 == 0});
  return out;
}

void BM_Suggestions(benchmark::State& state) {
  const tw::TypedChildren list = tw::prepare_typed_children(children(int(state.range(0))));
  const std::vector<std::string> history = {"/home/u/reports", "/srv/x"};
  for (auto _ : state) {
    auto candidates = tw::typed_location_candidates("/home/u/", "report-09", list);
    benchmark::DoNotOptimize(tw::merge_address_suggestions(tw::typed_history_matches("/home/u/report-09", history), candidates));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Suggestions)->Arg(100000)->Unit(benchmark::kMillisecond);

// Once per finished listing, off the main thread for the palette.
void BM_PrepareListing(benchmark::State& state) {
  const auto list = children(int(state.range(0)));
  for (auto _ : state) {
    auto copy = list;
    benchmark::DoNotOptimize(tw::prepare_typed_children(std::move(copy)));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareListing)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first keystroke after a listing finishes: preparing the names, then the suggestions.
void BM_FirstKeystroke(benchmark::State& state) {
  const auto list = children(int(state.range(0)));
  const std::vector<std::string> history = {"/home/u/reports", "/srv/x"};
  for (auto _ : state) {
    auto copy = list;
    const tw::TypedChildren prepared = tw::prepare_typed_children(std::move(copy));
    auto candidates = tw::typed_location_candidates("/home/u/", "report-09", prepared);
    benchmark::DoNotOptimize(tw::merge_address_suggestions(tw::typed_history_matches("/home/u/report-09", history), candidates));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FloorLoop(benchmark::State& state) {
  const auto list = children(int(state.range(0)));
  std::vector<const char*> keys;
  for (const auto& c : list) keys.push_back(c.name.c_str());
  for (auto _ : state) {
    const char* found[12];
    int n = 0;
    for (const char* key : keys)
      if (n < 12 && std::strncmp(key, "report-09", 9) == 0) found[n++] = key;
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloorLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr int kEntries = 100000;

// The folder of 100,000 entries, made once and removed by its destructor at exit.
const std::string& real_folder() {
  static const struct Folder {
    std::string path;
    Folder() {
      gchar* dir = g_dir_make_tmp("tw-bench-typed-XXXXXX", nullptr);
      path = dir;
      g_free(dir);
      for (int i = 0; i < kEntries; ++i) {
        const std::string child = path + std::format("/report-{:06d}", i);
        if (i % 10 == 0) std::filesystem::create_directory(child);
        else std::ofstream(child + ".txt").put('x');
      }
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  return folder.path;
}

void BM_FirstKeystrokeOnFolder(benchmark::State& state) {
  const std::string& folder = real_folder();
  const std::vector<std::string> history = {"/home/u/reports", "/srv/x"};
  for (auto _ : state) {
    std::vector<tw::CompletionEntry> entries;
    if (auto read = tw::read_children_slim(folder, false, nullptr, false))
      for (tw::SlimChild& child : *read) entries.push_back({std::move(child.name), child.is_folder});
    const tw::TypedChildren prepared = tw::prepare_typed_children(std::move(entries));
    auto candidates = tw::typed_location_candidates(folder + "/", "report-09", prepared);
    benchmark::DoNotOptimize(tw::merge_address_suggestions(tw::typed_history_matches(folder + "/report-09", history), candidates));
  }
}
BENCHMARK(BM_FirstKeystrokeOnFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlimRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tw::read_children_slim(real_folder(), false, nullptr, false));
}
BENCHMARK(BM_SlimRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnumerationFloor(benchmark::State& state) {
  GFile* dir = g_file_new_for_path(real_folder().c_str());
  for (auto _ : state) {
    GFileEnumerator* e = g_file_enumerate_children(dir, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                   G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    std::vector<std::pair<std::string, bool>> names;
    while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
      names.emplace_back(g_file_info_get_name(info), g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY);
      g_object_unref(info);
    }
    g_object_unref(e);
    benchmark::DoNotOptimize(names);
  }
  g_object_unref(dir);
}
BENCHMARK(BM_EnumerationFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The floor is the enumeration and one frame (16.7 ms) to show what it found.
  return bench::run_with_ratios(argc, argv,
                                {{"address bar: first keystroke / (enumeration + one frame)",
                                  "BM_FirstKeystrokeOnFolder/real_time", "BM_EnumerationFloor/real_time", "<=1.5",
                                  1000.0 / 60}});
}
