// A picker's file type filter over a large folder: the panes' listing filter and the name
// field's glob check against every name, beside fnmatch(3) with FNM_CASEFOLD over the same
// names, and one pattern that backtracking matchers take exponential time on, on a long name.
// Run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true for medians.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <format>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-app/folder_view/filter.hpp"
#include "tw-core/integration/file_chooser_request.hpp"
#include "tw-core/integration/picker_names.hpp"

namespace {

// All three filter benchmarks use this list in this order. The mixed case, the ? and the bracket
// classes make a matcher do more than compare endings.
const std::vector<std::string> kGlobs = {"*.png", "*.JPG", "*.jpeg", "*.gif", "*.webp", "*.tif?",
                                         "*.svg", "IMG_*", "*.[bB][mM][pP]", "scan-??.*", "*.heic", "*.avif"};

std::vector<std::string> names(std::size_t count) {
  const char* stems[] = {"Holiday", "report", "IMG_", "scan-", "notes", "Übersicht", "data"};
  const char* endings[] = {".txt", ".PNG", ".jpeg", ".tar.gz", ".Tiff", ".c", ".heic", ""};
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(std::format("{}{:02}{}", stems[i % 7], i % 97, endings[i % 8]));
  return out;
}

void BM_ListingFilter(benchmark::State& state) {
  tw::FileFilter filter{"Pictures", {}};
  for (const std::string& glob : kGlobs) filter.patterns.push_back({tw::FilterPattern::Kind::Glob, glob});
  tw::FilterState listing;
  // The filter is set once, outside the timed loop, so what is measured is the check of each entry
  // alone.
  listing.set_chooser({false, filter});
  std::vector<tw::Entry> entries;
  for (std::string& name : names(100'000)) {
    tw::Entry entry;
    entry.name = std::move(name);
    entries.push_back(std::move(entry));
  }
  for (auto _ : state) {
    std::size_t matched = 0;
    for (const tw::Entry& entry : entries) matched += listing.accepts_chooser(entry) ? 1 : 0;
    benchmark::DoNotOptimize(matched);
  }
  // Items are names, not name and glob pairs, so the rates of the three benchmarks can be
  // compared.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries.size()));
}

void BM_NameFieldGlobs(benchmark::State& state) {
  tw::ChooserFilter filter{"Pictures", {}};
  for (const std::string& glob : kGlobs) filter.patterns.push_back({tw::FilterPattern::Kind::Glob, glob});
  // The names are built before the loop, as in the other two, so making strings is not timed.
  const auto all = names(100'000);
  for (auto _ : state) {
    std::size_t matched = 0;
    for (const std::string& name : all) matched += tw::filter_globs_match(filter, name) ? 1 : 0;
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

void BM_Fnmatch(benchmark::State& state) {
  const auto all = names(100'000);
  for (auto _ : state) {
    std::size_t matched = 0;
    for (const std::string& name : all)
      for (const std::string& glob : kGlobs)
        if (fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
          ++matched;
          // A name counts once, at its first matching glob. A .PNG name costs one call, while a
          // name that matches nothing costs all twelve.
          break;
        }
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}

// Backtracking matchers take exponential time on this one; the picker's stays linear.
void BM_StarsOnLongNames(benchmark::State& state) {
  // The name holds no b, so the pattern can never match, and a matcher that backtracks would try
  // every way of placing the five a's before giving up.
  tw::ChooserFilter filter{"Stars", {{tw::FilterPattern::Kind::Glob, "*a*a*a*a*a*b"}}};
  const std::string name(4096, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(tw::filter_globs_match(filter, name));
}

}  // namespace

// Registered under the function's own name, which main uses to look up results: rename one and its
// row there must follow.
BENCHMARK(BM_ListingFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameFieldGlobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fnmatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarsOnLongNames)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, so it has to come before the run.
  benchmark::Initialize(&argc, argv);
  bench::RatioCollector collected;
  // The collector is handed over as the reporter, so the ratios can only be worked out once this
  // returns.
  benchmark::RunSpecifiedBenchmarks(&collected);
  benchmark::Shutdown();
  bench::print_ratios(collected, {{"picker listing filter, 12 globs over 100,000 names / fnmatch", "BM_ListingFilter",
                                   "BM_Fnmatch", "<=2"},
                                  {"picker name field, 12 globs over 100,000 names / fnmatch", "BM_NameFieldGlobs",
                                   "BM_Fnmatch", "<=2"}});
  // A --benchmark_filter may leave this benchmark out; its row is then skipped instead of taking
  // the median of nothing.
  if (const auto stars = collected.ms.find("BM_StarsOnLongNames"); stars != collected.ms.end())
    bench::ratio_row("picker glob *a*a*a*a*a*b on a 4,096-character name, ms", bench::median_of(stars->second), "<50",
                     bench::spread_of(stars->second));
  return 0;
}
