// Browser windows against bare GTK 4 windows started the same way: the time from the
// "new-window" action to the new window's first painted frame, and the memory (PSS) that five
// extra windows add; and the same time against a bare GTK 4 window holding as many widgets as
// the browser window does at its first frame, built from one GtkBuilder template. Both
// programs write "tw-startup window-painted <us>" for later windows.
#include <gio/gio.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "bench/trace_child.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Child;
using bench::median;
using bench::spawn;
using bench::stop;
using bench::wait_for_step;

constexpr int kRuns = 7;
constexpr int kExtraWindows = 5;

// The application's "new-window" action, activated over the session bus as another program would.
void activate_new_window(GDBusConnection* bus, const std::string& name, const std::string& path) {
  GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), "org.gtk.Actions", "Activate",
                                                g_variant_new("(sava{sv})", "new-window", nullptr, nullptr),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

long pss_kib(GSubprocess* process) {
  std::ifstream in(std::string("/proc/") + g_subprocess_get_identifier(process) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(4096, '\n');
  }
  return 0;
}


struct Figures {
  double open_ms = 0;
  long extra_kib = 0;
  long widgets = 0;  // the last window's, when the program reports them
};

Figures measure(const std::vector<std::string>& argv, const std::string& bus_name, const std::string& path,
                const std::vector<std::string>& quit, GDBusConnection* bus, bool counted = false) {
  Child child = spawn(argv);
  if (!wait_for_step(child, "painted")) {
    std::fprintf(stderr, "bench: %s never painted\n", argv[0].c_str());
    std::exit(1);
  }
  g_usleep(500 * 1000);
  const long before = pss_kib(child.process);
  Figures figures;
  std::vector<double> open_ms;
  for (int i = 0; i < kRuns; ++i) {
    const gint64 start = g_get_monotonic_time();
    activate_new_window(bus, bus_name, path);
    auto painted = wait_for_step(child, "window-painted");
    if (!painted) std::exit(1);
    open_ms.push_back(static_cast<double>(*painted - start) / 1000.0);
    if (counted) {
      auto widgets = wait_for_step(child, "widgets");
      if (!widgets) std::exit(1);
      figures.widgets = long(*widgets);
    }
    if (i + 1 == kExtraWindows) {
      g_usleep(500 * 1000);
      figures.extra_kib = pss_kib(child.process) - before;
    }
  }
  figures.open_ms = median(open_ms);
  stop(child, quit);
  return figures;
}

// The widgets of a new browser window at its first frame, as bench-window-widgets counts them.
long browser_window_widgets(const std::string& counter) {
  const char* argv[] = {counter.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                    &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    std::fprintf(stderr, "bench: the browser window's widgets could not be counted\n");
    std::exit(1);
  }
  const long widgets = std::strtol(out, nullptr, 10);
  g_free(out);
  return widgets;
}

}  // namespace

int main() {
  const char* build = std::getenv("TW_BUILD_ROOT");
  const std::string root = build != nullptr ? build : ".";
  const std::string program = root + "/tw-app/tidewell";
  const std::string bare = root + "/bench/bench-startup-bare";
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "bench: no session bus\n");
    return 1;
  }
  // Interleaved rounds of one process each (bare, program, bare ...), medians of the rounds
  // (TW_BENCH_RUNS, 10).
  const int kRounds = int(bench::env_number("TW_BENCH_RUNS", 10));
  const long widgets = browser_window_widgets(root + "/bench/bench-window-widgets");
  const std::string sized = "--widgets=" + std::to_string(widgets);
  std::vector<double> bare_open, sized_open, tw_open, bare_pss, tw_pss;
  long sized_widgets = 0;
  for (int r = 0; r < kRounds; ++r) {
    const Figures bare_figures = measure({bare}, "io.orvalend.BareWindow", "/io/orvalend/BareWindow", {}, bus);
    const Figures sized_figures =
        measure({bare, sized}, "io.orvalend.BareWindow", "/io/orvalend/BareWindow", {}, bus, true);
    sized_open.push_back(sized_figures.open_ms);
    sized_widgets = sized_figures.widgets;
    const Figures tw_figures =
        measure({program}, "io.orvalend.Development", "/io/orvalend/Development", {program, "--quit"}, bus);
    bare_open.push_back(bare_figures.open_ms);
    tw_open.push_back(tw_figures.open_ms);
    bare_pss.push_back(double(std::max(bare_figures.extra_kib, 1L)));
    tw_pss.push_back(double(tw_figures.extra_kib));
  }
  std::printf("window/open-bare-gtk-window   median %8.1f ms\n", median(bare_open));
  std::printf("window/open-template-window  median %8.1f ms (%ld widgets; the browser window %ld)\n",
              median(sized_open), sized_widgets, widgets);
  std::printf("window/open-window-painted    median %8.1f ms\n", median(tw_open));
  std::printf("window/pss-5-bare-windows            %8.0f KiB\n", bench::median_of(bare_pss));
  std::printf("window/pss-5-browser-windows         %8.0f KiB\n", bench::median_of(tw_pss));
  bench::paired_ratio_row("open-window to its first frame / bare GTK window", tw_open, bare_open, "<=2");
  bench::paired_ratio_row("open-window to its first frame / same-size template window", tw_open, sized_open, "<=1.3");
  bench::paired_ratio_row("memory (PSS) of 5 extra windows / 5 bare windows", tw_pss, bare_pss, "<=4");
  g_object_unref(bus);
  return 0;
}
