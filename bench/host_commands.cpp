// 50 runs of `xdg-mime query default inode/directory` through run_host_command, beside the same
// runs started with posix_spawn and read through a pipe, the floor that `hyperfine -N` measures;
// ten repetitions in shuffled turns, medians. A run of the script takes about 50 ms: 50 of them
// keep a repetition to seconds.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/integration/host_command.hpp"

extern char** environ;

namespace {

constexpr int kRuns = 50;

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

void BM_PlainSpawn(benchmark::State& state) {
  char program[] = "xdg-mime", query[] = "query", which[] = "default", type[] = "inode/directory";
  char* argv[] = {program, query, which, type, nullptr};
  for (auto _ : state)
    for (int i = 0; i < kRuns; ++i) {
      int out[2];
      if (pipe(out) != 0) return state.SkipWithError("no pipe");
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
      pid_t pid = 0;
      const int started = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      close(out[1]);
      std::string text;
      char buffer[512];
      for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
      close(out[0]);
      if (started != 0) return state.SkipWithError("xdg-mime did not start");
      int status = 0;
      waitpid(pid, &status, 0);
      benchmark::DoNotOptimize(text);
    }
  state.SetItemsProcessed(state.iterations() * kRuns);
}

}  // namespace

BENCHMARK(BM_RunHostCommand)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainSpawn)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"50 xdg-mime runs: run_host_command / posix_spawn", "BM_RunHostCommand/iterations:1",
                                  "BM_PlainSpawn/iterations:1", "<=1.1"}},
                                10);
}
