// The palette's ranking over many candidates, as each keystroke runs it on the main thread.
#include <benchmark/benchmark.h>

#include <format>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-app/window/command_palette/matcher.hpp"

namespace {

std::vector<tw::PaletteEntry> candidates(int count) {
  const char* words[] = {"Copy", "Paste", "Move", "Folder", "Tab", "Window", "Selection",
                         "Rename", "Show", "Hidden", "Files", "Details", "Preview", "Pane"};
  std::vector<tw::PaletteEntry> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    tw::PaletteEntry e;
    e.title = std::format("{} {} {} {}", words[i % 14], words[(i / 14) % 14], words[(i / 196) % 14], i);
    e.detail = words[(i * 7) % 14];
    e.target = std::format("win.command-{}", i);
    e.section = tw::PaletteSection(i % 4);
    out.push_back(std::move(e));
  }
  return out;
}

void BM_PaletteResults(benchmark::State& state, const char* query) {
  const auto entries = candidates(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tw::palette_results(query, entries));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One title against the longest query; past 256 characters the cost stays flat.
void BM_TitleLength(benchmark::State& state) {
  std::string title;
  while (title.size() < std::size_t(state.range(0))) title += "abcdefghij";
  title.resize(std::size_t(state.range(0)));
  const std::string query(64, 'j');
  for (auto _ : state) benchmark::DoNotOptimize(tw::palette_match_score(query, title));
}

// The same with every cell of the tables set: a title of one letter and the longest query of it.
void BM_TitleLengthAllMatching(benchmark::State& state) {
  const std::string title(std::size_t(state.range(0)), 'a');
  const std::string query(64, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(tw::palette_match_score(query, title));
}

}  // namespace

BENCHMARK_CAPTURE(BM_PaletteResults, short_query, "cf")->Arg(300)->Arg(3000)->Arg(30000);
BENCHMARK_CAPTURE(BM_PaletteResults, long_query, "copy folder tab window")->Arg(300)->Arg(3000)->Arg(30000);
BENCHMARK(BM_TitleLength)->Arg(64)->Arg(128)->Arg(256)->Arg(2000)->Arg(20000);
BENCHMARK(BM_TitleLengthAllMatching)->Arg(64)->Arg(256)->Arg(20000);

// Only a title's first 256 characters are matched: a longer one costs what those do.
int main(int argc, char** argv) {
  return bench::run_with_ratios(
      argc, argv,
      {{"palette match, 20,000-character title / 256 characters", "BM_TitleLength/20000", "BM_TitleLength/256",
        "<=1.1"},
       {"palette match, 20,000 matching characters / 256", "BM_TitleLengthAllMatching/20000",
        "BM_TitleLengthAllMatching/256", "<=1.1"}});
}
