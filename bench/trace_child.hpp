// Programs started for the benchmarks, read through their "tw-startup <step> <us>" lines on
// standard error (TW_STARTUP_TRACE=1).
#pragma once

#include <gio/gio.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/tests/support/answered_profile.hpp"

namespace bench {

// Holds one reference to each object, which stop() gives back. A copy of the struct adds no
// reference, so only one copy may go to stop().
struct Child {
  GSubprocess* process = nullptr;
  GDataInputStream* err = nullptr;
};

// Needs at least one word, the program itself. A failed start ends the whole benchmark, so callers
// get a running child without checking.
inline Child spawn(const std::vector<std::string>& words) {
  tw::test::answer_default_prompt();
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  g_subprocess_launcher_setenv(launcher, "TW_STARTUP_TRACE", "1", TRUE);
  g_subprocess_launcher_setenv(launcher, "TW_NO_UPDATE_CHECK", "1", TRUE);
  // These pointers borrow from `words`; the closing null marks the end of the list for the spawn
  // call.
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  Child child;
  child.process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (child.process == nullptr) {
    std::fprintf(stderr, "bench: cannot start %s: %s\n", words[0].c_str(), error->message);
    std::exit(1);
  }
  // The stream reads ahead into its own buffer, so later reads must go through `err`, not the raw
  // pipe.
  child.err = g_data_input_stream_new(g_subprocess_get_stderr_pipe(child.process));
  return child;
}

struct TraceStep {
  std::string step;
  gint64 at = 0;
};

// The child's next trace line; nothing once its standard error ends.
inline std::optional<TraceStep> next_step(Child& child) {
  const std::string prefix = "tw-startup ";
  while (true) {
    gsize length = 0;
    char* line = g_data_input_stream_read_line(child.err, &length, nullptr, nullptr);
    if (line == nullptr) return std::nullopt;
    std::string text(line, length);
    g_free(line);
    if (!text.starts_with(prefix)) continue;
    // For "tw-startup shown 1500" the prefix takes 11 characters and the space is found at 16,
    // giving step "shown" and 1500.
    const std::size_t space = text.find(' ', prefix.size());
    if (space == std::string::npos) continue;
    return TraceStep{text.substr(prefix.size(), space - prefix.size()), std::stoll(text.substr(space + 1))};
  }
}

// Blocks until the step arrives and discards the steps before it, so wait for several steps in the
// order they are printed.
inline std::optional<gint64> wait_for_step(Child& child, const std::string& step) {
  while (auto next = next_step(child))
    if (next->step == step) return next->at;
  return std::nullopt;
}

// Ends the child: through the quit command when one is given, else with SIGTERM.
inline void stop(Child& child, const std::vector<std::string>& quit) {
  if (!quit.empty()) {
    Child stopper = spawn(quit);
    g_subprocess_wait(stopper.process, nullptr, nullptr);
    g_object_unref(stopper.err);
    g_object_unref(stopper.process);
  } else {
    g_subprocess_send_signal(child.process, SIGTERM);
  }
  // Both ways of ending only ask the child to go; this waits until it has.
  g_subprocess_wait(child.process, nullptr, nullptr);
  g_object_unref(child.err);
  g_object_unref(child.process);
}

// Needs at least one value. An even count gives the upper middle one: 3 for 1, 2, 3, 4.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench
