// For tests that run real programs in the sandbox and check what comes out.
#pragma once

#include <variant>

#include "tw-core/sandbox/sandbox.hpp"

namespace tw {

// The process bound is the user's task count at the moment the command is built plus a margin,
// and the test suites of every worktree run as one user at once: threads that other programs
// start during a run use the margin up and make the sandboxed program's forks fail at random.
// The bound's words are checked on their own; these runs drop the prlimit step.
inline SandboxRunner without_task_cap(SandboxRunner runner) {
  if (auto* each = std::get_if<PerProcess>(&runner.limits)) each->prlimit.reset();
  if (auto* scope = std::get_if<SystemdScope>(&runner.limits)) scope->prlimit.reset();
  return runner;
}

}  // namespace tw
