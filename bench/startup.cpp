// Start-up to the first painted frame of the program against a bare GTK 4 window started the
// same way, and the time a second start takes to hand its command line over and exit against
// gapplication listing the running instance's actions.
// Both programs write "tw-startup <step> <monotonic us>" lines (TW_STARTUP_TRACE=1); the
// start time is taken from the same monotonic clock right before the process is spawned.
// The program's own steps before its first frame are printed too, to show where the time goes.
#include <gio/gio.h>

#include "bench/ratio.hpp"
#include "bench/trace_child.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 7;

using bench::Child;
using bench::median;
using bench::spawn;
using bench::wait_for_step;

void finish(Child& child, const std::vector<std::string>& quit) { bench::stop(child, quit); }

// The program's own steps on its way to the first frame, in ms from the spawn.
constexpr std::array<const char*, 4> kSteps{"startup", "state", "built", "volumes"};
using StepTimes = std::map<std::string, std::vector<double>>;

// Reads trace lines up to the first frame, noting when each step of kSteps came.
std::optional<gint64> wait_for_paint(Child& child, gint64 before, StepTimes* steps) {
  while (auto next = bench::next_step(child)) {
    if (next->step == "painted") return next->at;
    if (steps != nullptr && std::ranges::find(kSteps, next->step) != kSteps.end())
      (*steps)[next->step].push_back(static_cast<double>(next->at - before) / 1000.0);
  }
  return std::nullopt;
}

// One start to the first painted frame, in ms.
double time_to_paint(const std::vector<std::string>& argv, const std::vector<std::string>& quit,
                     StepTimes* steps = nullptr) {
  gint64 before = g_get_monotonic_time();
  Child child = spawn(argv);
  auto painted = wait_for_paint(child, before, steps);
  finish(child, quit);
  if (!painted) {
    std::fprintf(stderr, "bench: %s never painted a window\n", argv[0].c_str());
    std::exit(1);
  }
  return static_cast<double>(*painted - before) / 1000.0;
}

}  // namespace

int main() {
  const char* build = std::getenv("TW_BUILD_ROOT");
  std::string root = build != nullptr ? build : ".";
  std::string program = root + "/tw-app/tidewell";
  std::string bare = root + "/bench/bench-startup-bare";

  // Interleaved rounds (bare, program, bare ...): the machine's load drifts between them.
  std::vector<double> bare_ms, program_ms;
  StepTimes steps;
  for (int i = 0; i < kRuns; ++i) {
    bare_ms.push_back(time_to_paint({bare}, {}));
    program_ms.push_back(time_to_paint({program}, {program, "--quit"}, &steps));
  }

  // Hand-over: a primary runs; each second start forwards its command line and exits. Against
  // the least a client of the running instance does: gapplication asking it for its actions.
  std::vector<double> handover_ms, list_actions_ms;
  Child primary = spawn({program});
  if (!wait_for_step(primary, "painted")) return 1;
  const auto timed_run = [](const std::vector<std::string>& argv) {
    gint64 before = g_get_monotonic_time();
    Child child = spawn(argv);
    g_subprocess_wait(child.process, nullptr, nullptr);
    const double ms = static_cast<double>(g_get_monotonic_time() - before) / 1000.0;
    g_object_unref(child.err);
    g_object_unref(child.process);
    return ms;
  };
  for (int i = 0; i < kRuns; ++i) {
    list_actions_ms.push_back(timed_run({"gapplication", "list-actions", "io.orvalend.Development"}));
    handover_ms.push_back(timed_run({program}));
  }
  finish(primary, {program, "--quit"});

  double bare_median = median(bare_ms), program_median = median(program_ms);
  std::printf("startup/bare-gtk-window      median %8.1f ms (of %d runs)\n", bare_median, kRuns);
  std::printf("startup/tidewell-first-paint median %8.1f ms (of %d runs)\n", program_median, kRuns);
  for (const char* step : kSteps)
    if (auto found = steps.find(step); found != steps.end())
      std::printf("startup/step-%-22s median %8.1f ms (before the first frame in %zu of %d runs)\n", step,
                  median(found->second), found->second.size(), kRuns);
  std::printf("startup/ratio                %8.2f (target at most 2.00)\n", program_median / bare_median);
  std::printf("startup/second-start-handover median %7.1f ms (of %d runs)\n", median(handover_ms), kRuns);
  bench::paired_ratio_row("start-up to the first frame / bare GTK window", program_ms, bare_ms, "<=2");
  bench::paired_ratio_row("second start of the same build / gapplication list-actions", handover_ms, list_actions_ms,
                          "<=4");
  return 0;
}
