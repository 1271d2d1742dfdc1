// Start-up to the first painted frame of the program against a bare GTK 4 window started the
// same way, and the time a second start takes to hand its command line over and exit.
// Both programs write "tw-startup <step> <monotonic us>" lines (TW_STARTUP_TRACE=1); the
// start time is taken from the same monotonic clock right before the process is spawned.
#include <gio/gio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 7;

struct Child {
  GSubprocess* process = nullptr;
  GDataInputStream* err = nullptr;
};

Child spawn(const std::vector<std::string>& argv_words) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDERR_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  g_subprocess_launcher_setenv(launcher, "TW_STARTUP_TRACE", "1", TRUE);
  g_subprocess_launcher_setenv(launcher, "TW_NO_UPDATE_CHECK", "1", TRUE);
  std::vector<const char*> argv;
  for (const auto& w : argv_words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  Child child;
  GError* error = nullptr;
  child.process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (child.process == nullptr) {
    std::fprintf(stderr, "bench: cannot start %s: %s\n", argv_words[0].c_str(), error->message);
    std::exit(1);
  }
  child.err = g_data_input_stream_new(g_subprocess_get_stderr_pipe(child.process));
  return child;
}

// Reads the child's standard error until the step's line; its clock value.
std::optional<gint64> wait_for_step(Child& child, const std::string& step) {
  std::string prefix = "tw-startup " + step + " ";
  while (true) {
    gsize length = 0;
    char* line = g_data_input_stream_read_line(child.err, &length, nullptr, nullptr);
    if (line == nullptr) return std::nullopt;
    std::string text(line, length);
    g_free(line);
    if (text.starts_with(prefix)) return std::stoll(text.substr(prefix.size()));
  }
}

void finish(Child& child, const std::vector<std::string>& quit) {
  if (!quit.empty()) {
    Child stopper = spawn(quit);
    g_subprocess_wait(stopper.process, nullptr, nullptr);
    g_object_unref(stopper.err);
    g_object_unref(stopper.process);
  } else {
    g_subprocess_send_signal(child.process, SIGTERM);
  }
  g_subprocess_wait(child.process, nullptr, nullptr);
  g_object_unref(child.err);
  g_object_unref(child.process);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<double> time_to_paint(const std::vector<std::string>& argv, const std::vector<std::string>& quit) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    gint64 before = g_get_monotonic_time();
    Child child = spawn(argv);
    auto painted = wait_for_step(child, "painted");
    finish(child, quit);
    if (!painted) {
      std::fprintf(stderr, "bench: %s never painted a window\n", argv[0].c_str());
      std::exit(1);
    }
    ms.push_back(static_cast<double>(*painted - before) / 1000.0);
  }
  return ms;
}

}  // namespace

int main() {
  const char* build = std::getenv("TW_BUILD_ROOT");
  std::string root = build != nullptr ? build : ".";
  std::string program = root + "/tw-app/tidewell";
  std::string bare = root + "/bench/bench-startup-bare";

  auto bare_ms = time_to_paint({bare}, {});
  auto program_ms = time_to_paint({program}, {program, "--quit"});

  // Hand-over: a primary runs; each second start forwards its command line and exits.
  std::vector<double> handover_ms;
  Child primary = spawn({program});
  if (!wait_for_step(primary, "painted")) return 1;
  for (int i = 0; i < kRuns; ++i) {
    gint64 before = g_get_monotonic_time();
    Child second = spawn({program});
    g_subprocess_wait(second.process, nullptr, nullptr);
    handover_ms.push_back(static_cast<double>(g_get_monotonic_time() - before) / 1000.0);
    g_object_unref(second.err);
    g_object_unref(second.process);
  }
  finish(primary, {program, "--quit"});

  double bare_median = median(bare_ms), program_median = median(program_ms);
  std::printf("startup/bare-gtk-window      median %8.1f ms (of %d runs)\n", bare_median, kRuns);
  std::printf("startup/tidewell-first-paint median %8.1f ms (of %d runs)\n", program_median, kRuns);
  std::printf("startup/ratio                %8.2f (target at most 2.00)\n", program_median / bare_median);
  std::printf("startup/second-start-handover median %7.1f ms (of %d runs)\n", median(handover_ms), kRuns);
  return 0;
}
