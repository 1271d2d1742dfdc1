// Saving, finding and deleting a password 25 times through the program's own secret-service
// client, against secret-tool doing the same on the same gnome-keyring daemon (a private bus,
// the keyring unlocked on the daemon's input). TW_BENCH_KEYRING_CYCLES sets another count: a
// cycle takes tens of milliseconds a side, and ten rounds of 200 took minutes, of 50 most of a
// minute; 25 keep each round near a second a side.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/network/secret_service.hpp"

namespace {

namespace fs = std::filesystem;

// Cycles inside one timed iteration, shared by both benchmarks so that their times cover the same
// amount of work. main sets it before any benchmark runs.
int g_cycles = 25;

// Polls the session bus until some process owns the secrets name, up to 200 tries 50 ms apart, so
// about 10 s of sleeping before it gives up. A failed call counts as not owned yet and is tried
// again.
bool keyring_owned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool owned = false;
  for (int i = 0; i < 200 && !owned; ++i) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    if (!owned) g_usleep(50000);
  }
  // g_test_dbus_down waits for the shared session connection to go away, so a reference kept here
  // would stall the teardown in main.
  g_object_unref(bus);
  return owned;
}

// The daemon's secrets part, unlocked with a password on its input; 0 when it did not start.
GPid start_keyring() {
  gchar* daemon = g_find_program_in_path("gnome-keyring-daemon");
  if (daemon == nullptr) return 0;
  // --foreground stops the daemon from forking itself away, so the pid from the spawn stays the
  // one main can signal.
  const char* argv[] = {daemon, "--foreground", "--components=secrets", "--unlock", nullptr};
  GPid pid = 0;
  gint input = -1;
  const bool spawned = g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                                static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                                nullptr, &pid, &input, nullptr, nullptr, nullptr);
  g_free(daemon);
  if (!spawned) return 0;
  const std::string password = "bench-password";
  if (write(input, password.data(), password.size()) < 0) std::perror("keyring input");
  // Closing the pipe gives the daemon end of file, which marks the end of the password.
  close(input);
  // A spawned process is not yet a ready service: returning before the name is owned would let the
  // first save run with nobody to answer it.
  return keyring_owned() ? pid : 0;
}

// Runs one secret-tool command to its end and is true only for a normal exit with status 0. args
// is taken by value because argv points into its strings, which must stay alive until the spawn.
// Output is discarded, so a lookup is judged by its exit status alone.
bool run_tool(std::vector<std::string> args, const char* input = nullptr) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("secret-tool"));
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  gint in = -1;
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                         G_SPAWN_STDOUT_TO_DEV_NULL),
                                nullptr, nullptr, &pid, input != nullptr ? &in : nullptr, nullptr, nullptr, nullptr))
    return false;
  if (input != nullptr) {
    if (write(in, input, std::char_traits<char>::length(input)) < 0) std::perror("secret-tool input");
    // secret-tool reads the password until end of file, so the pipe has to be closed before
    // waitpid or both sides would wait for each other.
    close(in);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void OwnClientCycles(benchmark::State& state) {
  // Built outside the timed loop, so the cost of constructing the client is not in the figure.
  tw::SecretServiceStore store;
  for (auto _ : state) {
    for (int i = 0; i < g_cycles; ++i) {
      // The index makes each cycle's attributes distinct, and the delete below removes the item
      // again, so the keyring does not grow with the count.
      const tw::SecretAttributes attributes{{"server", "nas"}, {"bench", std::to_string(i)}};
      if (!store.save({"Bench item", attributes, "pass word", false})) return state.SkipWithError("save failed");
      auto found = store.lookup(attributes);
      // Two checks: the lookup itself must succeed, and it must have found an item.
      if (!found || !*found) return state.SkipWithError("lookup failed");
      if (!store.delete_items(attributes)) return state.SkipWithError("delete failed");
    }
  }
}
// One iteration is already g_cycles full cycles. Fixing the count also adds "/iterations:1" to the
// benchmark's name, which the ratio in main has to spell the same way.
BENCHMARK(OwnClientCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

void SecretToolCycles(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < g_cycles; ++i) {
      const std::string n = std::to_string(i);
      // Same label, attributes and password as the client's save. Each cycle starts three
      // processes, 75 at the default count, and their startup is part of the time.
      if (!run_tool({"store", "--label=Bench item", "server", "nas", "bench", n}, "pass word"))
        return state.SkipWithError("secret-tool store failed");
      if (!run_tool({"lookup", "server", "nas", "bench", n})) return state.SkipWithError("secret-tool lookup failed");
      if (!run_tool({"clear", "server", "nas", "bench", n})) return state.SkipWithError("secret-tool clear failed");
    }
  }
}
BENCHMARK(SecretToolCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" all become 1 cycle.
  if (const char* cycles = g_getenv("TW_BENCH_KEYRING_CYCLES")) g_cycles = std::max(1, std::atoi(cycles));
  char* made = g_dir_make_tmp("tw-bench-keyring-XXXXXX", nullptr);
  const fs::path home = made;
  g_free(made);
  for (const char* sub : {"data", "runtime", "config"}) fs::create_directories(home / sub);
  // The runtime directory is expected to be accessible to its owner alone, whatever the umask gave
  // it.
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // The variables are set before the bus and the daemon start because both inherit this
  // environment; set later, the daemon would use the user's own keyring directory.
  g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
  g_setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  const GPid keyring = start_keyring();
  // Stays 0 when the keyring is missing, so a skipped run counts as a success.
  int status = 0;
  if (keyring == 0) {
    std::printf("skipped: gnome-keyring-daemon is not installed or did not start\n");
  } else {
    // Medians of ten shuffled rounds, the two figures taken in turn.
    status = bench::run_with_ratios(
        argc, argv,
        {{"Save, lookup and delete cycles / secret-tool's", "OwnClientCycles/iterations:1",
          "SecretToolCycles/iterations:1", "<=1.2"}},
        10);
    kill(keyring, SIGTERM);
    g_spawn_close_pid(keyring);
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
  std::error_code ignored;
  // Removed last, once the bus is down; the error_code overload keeps a failed cleanup from
  // throwing or changing the exit status.
  fs::remove_all(home, ignored);
  return status;
}
