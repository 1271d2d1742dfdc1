// Ratio rows for Google Benchmark programs: each row divides the per-iteration real time of one
// benchmark by another's, both as the console names them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio.hpp"

namespace bench {

// A ratio of two Google Benchmark figures (per-iteration real time, by the benchmark's full
// name as the console shows it), with `base_extra_ms` added to the base (a frame, say).
struct RatioOf {
  std::string name;
  std::string over;
  std::string base;
  std::string target;
  double base_extra_ms = 0;
};

// Keeps each benchmark's per-iteration real time (one per repetition) beside the console output.
class RatioCollector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> ms;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.skipped && run.iterations > 0)
        ms[run.benchmark_name()].push_back(run.real_accumulated_time * 1000.0 / double(run.iterations));
    ConsoleReporter::ReportRuns(runs);
  }
};

inline void print_ratios(const RatioCollector& collected, const std::vector<RatioOf>& ratios) {
  for (const RatioOf& r : ratios) {
    const auto over = collected.ms.find(r.over);
    const auto base = collected.ms.find(r.base);
    if (over == collected.ms.end() || base == collected.ms.end()) {
      // Said, so that a missing row is never taken for a figure left out of the output.
      std::printf("%s: no ratio, %s did not run or failed (see above)\n", r.name.c_str(),
                  (over == collected.ms.end() ? r.over : r.base).c_str());
      continue;
    }
    std::vector<double> bases = base->second;
    for (double& b : bases) b += r.base_extra_ms;
    paired_ratio_row(r.name, over->second, bases, r.target);
  }
}

// The command line with `rounds` repetitions in shuffled order added, unless it chooses its own:
// figures that spread (writes that reach the disk) are then medians of interleaved rounds.
// `round_seconds`, when given, is each round's least time in place of Google Benchmark's half
// second, after as long a warm-up (unless the command line chooses them): rounds of many passes
// then take less, and a round's first pass, slower after the other figures' rounds, stays out.
inline std::vector<char*> with_rounds(int argc, char** argv, int rounds, double round_seconds = 0) {
  std::vector<char*> args(argv, argv + argc);
  static std::string repetitions, least_time, warm_up, interleave = "--benchmark_enable_random_interleaving=true";
  bool chosen = false, time_chosen = false;
  for (int i = 1; i < argc; ++i) {
    chosen = chosen || std::string(argv[i]).starts_with("--benchmark_repetitions");
    time_chosen = time_chosen || std::string(argv[i]).starts_with("--benchmark_min_time") ||
                  std::string(argv[i]).starts_with("--benchmark_min_warmup_time");
  }
  if (rounds > 1 && !chosen) {
    repetitions = "--benchmark_repetitions=" + std::to_string(rounds);
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  if (round_seconds > 0 && !time_chosen) {
    least_time = "--benchmark_min_time=" + std::to_string(round_seconds) + "s";
    warm_up = "--benchmark_min_warmup_time=" + std::to_string(round_seconds);
    args.push_back(least_time.data());
    args.push_back(warm_up.data());
  }
  args.push_back(nullptr);
  return args;
}

// The body of a benchmark program's main: runs the benchmarks the command line selects and
// prints the ratio rows of those that ran.
inline int run_with_ratios(int argc, char** argv, const std::vector<RatioOf>& ratios, int rounds = 1,
                           double round_seconds = 0) {
  std::vector<char*> args = with_rounds(argc, argv, rounds, round_seconds);
  argc = int(args.size()) - 1;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  print_ratios(collector, ratios);
  return 0;
}

}  // namespace bench
