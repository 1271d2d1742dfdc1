// The "hidden" window action sent over D-Bus to the running program, as another program would,
// until settings.json holds the last state; against the same number of rewrites of the file by
// `flock` + `jq` + `sync` + `mv`. Each round sends TW_BENCH_ACTIVATIONS (201: an odd count, so the
// last state differs from the one the file held); rounds taken in turn, medians of
// TW_BENCH_RUNS (10). Also the slowest answer of org.gtk.Actions.Describe for the action, sent
// while the activations run. Needs jq and flock; without them the bench says so and ends.
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "tw-app/tests/support/answered_profile.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "io.orvalend.Development";
constexpr const char* kWindow = "/io/orvalend/Development/window/1";

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The showHidden value the file holds: 1 on, 0 off, -1 unreadable or absent.
int file_show_hidden(const fs::path& file) {
  const std::string text = read_text(file);
  const std::size_t at = text.find("\"showHidden\"");
  if (at == std::string::npos) return -1;
  const std::size_t value = text.find_first_not_of(" \t\n:", at + 12);
  if (value == std::string::npos) return -1;
  return text.compare(value, 4, "true") == 0 ? 1 : text.compare(value, 5, "false") == 0 ? 0 : -1;
}

bool spin_until(const std::function<bool()>& done, double limit_seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_usleep(1000);
  }
  return true;
}

GVariant* call(GDBusConnection* bus, const char* method, GVariant* parameters) {
  return g_dbus_connection_call_sync(bus, kName, kWindow, "org.gtk.Actions", method, parameters, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
}

}  // namespace

int main() {
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 10);
  const std::size_t count = bench::env_number("TW_BENCH_ACTIVATIONS", 201);
  if (!bench::has_program("jq") || !bench::has_program("flock")) {
    std::printf("hidden-over-dbus: jq or flock is missing; nothing measured\n");
    return 0;
  }
  const char* build = std::getenv("TW_BUILD_ROOT");
  const std::string program = std::string(build != nullptr ? build : ".") + "/tw-app/tidewell";
  gchar* dir = g_dir_make_tmp("tw-bench-hidden-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  const fs::path config = base / "config";
  const fs::path settings = config / "orvalend" / "settings.json";
  fs::create_directories(config / "orvalend");
  tw::test::answer_default_prompt(config);
  fs::create_directories(base / "peer");
  const fs::path peer_file = base / "peer" / "settings.json";
  // One rewrite: the first showHidden flipped into a new file, synced, moved over the old one.
  const fs::path peer_script = base / "peer" / "rewrite.sh";
  std::ofstream(peer_script) << "jq '(first(paths | select(.[-1] == \"showHidden\"))) as $p | setpath($p; getpath($p) | not)' "
                                "\"$1\" > \"$2\" && sync \"$2\" && mv \"$2\" \"$1\"\n";

  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "bench: no session bus\n");
    return 1;
  }
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", config.c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "TW_NO_UPDATE_CHECK", "1", TRUE);
  GSubprocess* child = g_subprocess_launcher_spawn(launcher, nullptr, program.c_str(), nullptr);
  g_object_unref(launcher);
  if (child == nullptr) {
    std::fprintf(stderr, "bench: %s did not start\n", program.c_str());
    return 1;
  }
  auto stop = [&](int code) {
    g_subprocess_force_exit(child);
    g_subprocess_wait(child, nullptr, nullptr);
    g_object_unref(child);
    g_object_unref(bus);
    std::error_code error;
    fs::remove_all(base, error);
    return code;
  };
  // The window answers once its actions are exported.
  const bool up = spin_until(
      [&] {
        GVariant* reply = call(bus, "Describe", g_variant_new("(s)", "hidden"));
        if (reply == nullptr) return false;
        g_variant_unref(reply);
        return true;
      },
      60);
  if (!up) {
    std::fprintf(stderr, "bench: the window's actions never answered\n");
    return stop(1);
  }
  // A first change makes the program write its settings.
  GVariant* first = call(bus, "Activate", g_variant_new("(sava{sv})", "hidden", nullptr, nullptr));
  if (first != nullptr) g_variant_unref(first);
  if (!spin_until([&] { return file_show_hidden(settings) >= 0; }, 30)) {
    std::fprintf(stderr, "bench: settings.json never held showHidden\n");
    return stop(1);
  }
  std::ofstream(peer_file) << read_text(settings);

  std::vector<double> program_rounds, peer_rounds;
  double slowest_describe = 0;
  for (std::size_t round = 0; round < runs; ++round) {
    const int before = file_show_hidden(settings);
    program_rounds.push_back(bench::seconds([&] {
      for (std::size_t i = 0; i < count; ++i) {
        GVariant* reply = call(bus, "Activate", g_variant_new("(sava{sv})", "hidden", nullptr, nullptr));
        if (reply != nullptr) g_variant_unref(reply);
        if (i % 50 == 25) {
          const double took = bench::seconds([&] {
            GVariant* described = call(bus, "Describe", g_variant_new("(s)", "hidden"));
            if (described != nullptr) g_variant_unref(described);
          });
          slowest_describe = std::max(slowest_describe, took);
        }
      }
      const int last = count % 2 == 1 ? 1 - before : before;
      if (!spin_until([&] { return file_show_hidden(settings) == last; }, 60)) {
        std::fprintf(stderr, "bench: settings.json never held the last state\n");
        std::exit(stop(1));
      }
    }));
    const std::string peer = "for i in $(seq " + std::to_string(count) + "); do flock " + bench::quoted(base / "peer" / "lock") +
                             " sh " + bench::quoted(peer_script) + " " + bench::quoted(peer_file) + " " +
                             bench::quoted(base / "peer" / "next.json") + " || true; done";
    peer_rounds.push_back(bench::seconds([&] { (void)bench::shell(peer); }));
  }
  std::printf("%zu hidden activations until settings.json holds the last: program %.1f ms, flock + jq + sync + mv "
              "%.1f ms (medians of %zu); slowest Describe %.1f ms (<= 20)\n",
              count, bench::median_of(program_rounds) * 1000, bench::median_of(peer_rounds) * 1000, runs,
              slowest_describe * 1000);
  bench::paired_ratio_row("hidden-over-dbus-" + std::to_string(count), program_rounds, peer_rounds, "<=1.5");
  return stop(0);
}
