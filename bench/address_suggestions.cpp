// A keystroke in the address bar on a finished listing of 100,000 names: the completion
// candidates and the merge with the typed history, against a plain C loop over the same
// cached names that keeps the first twelve matches (the floor). The names are folded and
// ordered once per listing; that one-off cost is measured on its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <format>
#include <string>
#include <vector>

#include "tw-app/window/address_completion.hpp"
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

}  // namespace

BENCHMARK_MAIN();
