// CPU time (the kernel's task clock) that the program and a bare GTK 4 window spend from exec
// to the first painted frame, and on each window "new-window" opens up to its first frame.
// Unlike the wall-clock rounds this leaves out the time spent waiting for a busy machine, so it
// shows what a change to the window's set-up saves. Rows without targets (those stay with the
// startup and window benchmarks): the program's CPU over the bare window's, to the first frame
// and for each new window. TW_BENCH_BEFORE names another build of the program, measured in the
// same rounds, to compare a change with what came before it.
#include <gio/gio.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <format>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/tests/support/answered_profile.hpp"

namespace {

constexpr int kWindows = 5;

struct Counted {
  pid_t pid = -1;
  int counter = -1;
  FILE* err = nullptr;
};

// Starts the program with its standard error piped back and a counter of its CPU time
// (threads included once they end) enabled at its exec.
Counted start(const std::string& program) {
  int err_pipe[2], go[2];
  if (pipe(err_pipe) != 0 || pipe(go) != 0) std::exit(1);
  tw::test::answer_default_prompt();
  const pid_t pid = fork();
  if (pid == 0) {
    close(err_pipe[0]);
    close(go[1]);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(127);
    dup2(err_pipe[1], 2);
    setenv("TW_STARTUP_TRACE", "1", 1);
    setenv("TW_NO_UPDATE_CHECK", "1", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err_pipe[1]);
  close(go[0]);
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_SOFTWARE;
  attr.config = PERF_COUNT_SW_TASK_CLOCK;
  attr.disabled = 1;
  attr.enable_on_exec = 1;
  attr.inherit = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  Counted counted;
  counted.pid = pid;
  counted.counter = static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, 0));
  if (write(go[1], "x", 1) != 1) std::exit(1);
  close(go[1]);
  counted.err = fdopen(err_pipe[0], "r");
  return counted;
}

std::uint64_t cpu_ns(const Counted& counted) {
  std::uint64_t value = 0;
  if (counted.counter < 0 || read(counted.counter, &value, sizeof value) != sizeof value) return 0;
  return value;
}

bool wait_for(Counted& counted, const char* step) {
  const std::string prefix = std::string("tw-startup ") + step + " ";
  char* line = nullptr;
  std::size_t size = 0;
  bool found = false;
  while (!found && getline(&line, &size, counted.err) > 0) found = std::string(line).starts_with(prefix);
  std::free(line);
  return found;
}

void activate_new_window(GDBusConnection* bus, const char* name, const char* path) {
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, "org.gtk.Actions", "Activate",
                                                g_variant_new("(sava{sv})", "new-window", nullptr, nullptr),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

struct Figures {
  std::uint64_t first_frame = 0;
  std::vector<double> windows;
};

std::optional<Figures> measure(const std::string& program, const char* name, const char* path, bool quit_command,
                               GDBusConnection* bus) {
  Counted counted = start(program);
  if (counted.counter < 0) {
    std::fprintf(stderr, "bench: no CPU clock counter here (%s)\n", std::strerror(errno));
    kill(counted.pid, SIGKILL);
    waitpid(counted.pid, nullptr, 0);
    return std::nullopt;
  }
  Figures figures;
  if (!wait_for(counted, "painted")) std::exit(1);
  figures.first_frame = cpu_ns(counted);
  g_usleep(500 * 1000);
  for (int i = 0; i < kWindows; ++i) {
    const std::uint64_t before = cpu_ns(counted);
    activate_new_window(bus, name, path);
    if (!wait_for(counted, "window-painted")) std::exit(1);
    figures.windows.push_back(double(cpu_ns(counted) - before));
    g_usleep(200 * 1000);
  }
  if (quit_command) {
    const char* argv[] = {program.c_str(), "--quit", nullptr};
    g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr);
  } else {
    kill(counted.pid, SIGTERM);
  }
  waitpid(counted.pid, nullptr, 0);
  close(counted.counter);
  std::fclose(counted.err);
  return figures;
}

}  // namespace

int main() {
  const char* build = std::getenv("TW_BUILD_ROOT");
  const std::string root = build != nullptr ? build : ".";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 1;
  const char* before_program = std::getenv("TW_BENCH_BEFORE");
  // Rounds in turn (bare, program, earlier build ...); medians of the first frames and of
  // every new window.
  constexpr int kRounds = 3;
  std::vector<std::string> names{"bare", "program"};
  std::vector<std::string> programs{root + "/bench/bench-startup-bare", root + "/tw-app/tidewell"};
  if (before_program != nullptr) {
    names.emplace_back("before");
    programs.emplace_back(before_program);
  }
  std::vector<std::vector<double>> first(programs.size()), windows(programs.size());
  for (int r = 0; r < kRounds; ++r)
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const bool bare = p == 0;
      auto figures = measure(programs[p], bare ? "io.orvalend.BareWindow" : "io.orvalend.Development",
                             bare ? "/io/orvalend/BareWindow" : "/io/orvalend/Development", !bare, bus);
      if (!figures) return 0;
      first[p].push_back(double(figures->first_frame));
      windows[p].insert(windows[p].end(), figures->windows.begin(), figures->windows.end());
    }
  g_object_unref(bus);
  const double ms = 1e6;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    std::printf("window-cpu/%-8s first frame %8.1f ms CPU\n", names[p].c_str(), bench::median_of(first[p]) / ms);
    std::printf("window-cpu/%-8s new window  %8.1f ms CPU\n", names[p].c_str(), bench::median_of(windows[p]) / ms);
  }
  // Each round's program against the bare window of the same round (new windows in order).
  for (std::size_t p = 1; p < programs.size(); ++p) {
    const std::string who = p == 1 ? "program" : names[p];
    bench::paired_ratio_row(std::format("CPU to the first frame, {} / bare GTK window", who), first[p], first[0], "");
    bench::paired_ratio_row(std::format("CPU of each new window, {} / bare GTK window", who), windows[p], windows[0],
                            "");
  }
  return 0;
}
