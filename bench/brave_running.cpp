// Whether Brave runs, with 2,000 more processes of the user listed: the program's check of
// /proc against `pgrep -x -u UID brave` (target at most 1.5x, ten rounds taken in turn in one
// run). The extra processes are children of this program that wait for it to end; none is
// named brave, so both sides read the whole listing. It fails only when a side says Brave runs
// while `pgrep` finds none.
// Sizes: TW_BENCH_BRAVE_PROCESSES (default 2000).
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "tw-core/integration/brave.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
// pgrep takes about a fifth of a second a check over the listing, our check some 40 ms: five
// checks make each figure long enough to mean something.
constexpr int kChecksPerFigure = 5;

double ms_per_check(const auto& check) {
  const auto start = Clock::now();
  for (int i = 0; i < kChecksPerFigure; ++i) check();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kChecksPerFigure;
}

}  // namespace

int main() {
  const char* size = g_getenv("TW_BENCH_BRAVE_PROCESSES");
  const std::size_t count = size != nullptr ? std::strtoull(size, nullptr, 10) : 2000;
  if (!bench::has_program("pgrep")) {
    std::fprintf(stderr, "pgrep is not installed\n");
    return 77;
  }
  const pid_t parent = getpid();
  std::vector<pid_t> children;
  for (std::size_t i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child < 0) break;
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      for (;;) pause();
    }
    children.push_back(child);
  }
  const uid_t uid = getuid();
  const std::string pgrep = "pgrep -x -u " + std::to_string(uid) + " brave > /dev/null";
  const bool brave_there = std::system(pgrep.c_str()) == 0;
  bool ours_says = false;
  const auto ours = [&] { ours_says = tw::brave_running("/proc", uid); };
  const auto theirs = [&] { (void)std::system(pgrep.c_str()); };
  std::vector<double> program, peer;
  for (int round = 0; round < kRounds; ++round) {
    peer.push_back(ms_per_check(theirs));
    program.push_back(ms_per_check(ours));
  }
  for (pid_t child : children) kill(child, SIGKILL);
  for (pid_t child : children) waitpid(child, nullptr, 0);
  std::printf("Brave check with %zu more processes: ours %.2f ms, pgrep %.2f ms (medians of %d rounds)\n",
              children.size(), bench::median_of(program), bench::median_of(peer), kRounds);
  bench::paired_ratio_row("Brave check / pgrep -x brave", program, peer, "<=1.5");
  if (ours_says && !brave_there) {
    std::fprintf(stderr, "the check saw Brave where pgrep finds none\n");
    return 1;
  }
  return 0;
}
