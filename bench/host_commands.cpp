// 200 runs of `xdg-mime query default inode/directory` through run_host_command, beside
// `hyperfine -N` timing 200 runs of the same command (the sum of the times its JSON export
// gives); ten repetitions in shuffled turns, medians. A run of the script takes about 60 ms:
// a repetition of both takes about 25 s.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/integration/host_command.hpp"

namespace {

constexpr int kRuns = 200;

void BM_RunHostCommand(benchmark::State& state) {
  const tw::HostCommand query = tw::HostCommand("xdg-mime").arg("query").arg("default").arg("inode/directory");
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) {
      auto answer = tw::run_host_command(query, false, std::chrono::seconds(10));
      if (!answer) state.SkipWithError("xdg-mime did not answer");
      benchmark::DoNotOptimize(answer);
    }
  state.SetItemsProcessed(state.iterations() * kRuns);
}

// hyperfine's own time of the runs, without its start, its statistics or its export.
void BM_Hyperfine(benchmark::State& state) {
  gchar* made = g_dir_make_tmp("tw-bench-hyperfine-XXXXXX", nullptr);
  if (made == nullptr) return state.SkipWithError("no scratch folder");
  const std::filesystem::path scratch = made;
  g_free(made);
  const std::filesystem::path exported = scratch / "runs.json";
  const std::string command = "hyperfine -N --style none --runs " + std::to_string(kRuns) + " --export-json '" +
                              exported.string() + "' 'xdg-mime query default inode/directory' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("hyperfine did not run (is it installed?)");
      break;
    }
    const auto runs = nlohmann::json::parse(std::ifstream(exported), nullptr, false);
    double seconds = 0;
    std::size_t timed = 0;
    if (runs.is_object() && runs.contains("results") && runs["results"].is_array() && !runs["results"].empty())
      for (const auto& time : runs["results"][0].value("times", nlohmann::json::array()))
        if (time.is_number()) seconds += time.get<double>(), ++timed;
    if (timed != kRuns) {
      state.SkipWithError("hyperfine's export holds no times of every run");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove_all(scratch);
  state.SetItemsProcessed(state.iterations() * kRuns);
}

}  // namespace

BENCHMARK(BM_RunHostCommand)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Hyperfine)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"200 xdg-mime runs: run_host_command / hyperfine -N", "BM_RunHostCommand/iterations:1",
                                  "BM_Hyperfine/iterations:1/manual_time", "<=1.1"}},
                                10);
}
