// 1,000 Show in folder calls that the FileManager1 service refuses (no location), one after the
// other from another connection, beside the same calls to a python3-gi object that refuses them
// at once, in ten repetitions taken in shuffled turns (medians).
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <memory>
#include <string>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/integration/file_manager_bus.hpp"
#include "tw-core/tests/integration/session_bus.hpp"

#ifndef TW_BENCH_SOURCE_DIR
#error "the benchmark needs its source folder for the python3-gi object"
#endif

namespace {

// Both benchmarks make this many calls in one iteration; the row's label in main states the same
// number.
constexpr int kCalls = 1000;
// Handed to the script as its argument, then used both to wait for the object and to address it.
constexpr const char* kStandIn = "org.example.TidewellBench.Refuser";

// Each call waits for its answer, as a browser's Show in folder does.
bool refused_calls(GDBusConnection* caller, const std::string& destination) {
  // An empty list of locations, ended by its null pointer as the ^as format requires.
  const gchar* const none[] = {nullptr};
  for (int i = 0; i < kCalls; ++i) {
    // Lives on the stack of one pass. The loop below does not leave the pass before the callback
    // has set done, so the pointer given to the callback stays valid.
    struct Done {
      bool done = false, refused = false;
    } done;
    // The call is asynchronous and the main context is run while waiting, so a service living in
    // this same process can take its turn to answer. A blocking call would keep that context from
    // running. After 10,000 ms without an answer the call ends with an error.
    g_dbus_connection_call(caller, destination.c_str(), "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", g_variant_new("(^ass)", none, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
                           nullptr,
                           +[](GObject* source, GAsyncResult* result, gpointer data) {
                             auto* d = static_cast<Done*>(data);
                             GError* error = nullptr;
                             GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                             // Only an error sent back over the bus counts as a refusal. A timeout
                             // is raised locally and leaves refused false, as does a normal reply,
                             // so both end the benchmark with an error.
                             d->refused = error != nullptr && g_dbus_error_is_remote_error(error);
                             if (reply != nullptr) g_variant_unref(reply);
                             g_clear_error(&error);
                             d->done = true;
                           },
                           &done);
    while (!done.done) g_main_context_iteration(nullptr, TRUE);
    if (!done.refused) return false;
  }
  return true;
}

// Service and caller share the process but not the connection, so each call still crosses the bus
// as it does for the python3-gi object. All the setup is done before the timed loop.
void BM_ProgramService(benchmark::State& state) {
  // On the connection of its own that the program gives the name.
  auto own = tw::open_service_connection();
  if (!own) return state.SkipWithError("no session bus");
  auto handler = std::make_shared<tw::FileManagerHandler>([](tw::FileManagerRequest) { return false; });
  tw::FileManagerBus service(*own, handler, [] {});
  if (!service.start()) return state.SkipWithError("the service did not start");
  const tw::Ref<GDBusConnection> own_caller = tw::test::new_session_connection();
  GDBusConnection* caller = own_caller.get();
  // Addressing the connection's unique name reaches this very service, even when another program
  // on the bus owns the file manager's usual name.
  for (auto _ : state)
    if (!refused_calls(caller, g_dbus_connection_get_unique_name(service.connection())))
      state.SkipWithError("a call was not refused");
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// Starts the script, waits until its name is on the bus, times the calls and then ends the
// process. The start is not part of the measured time.
void BM_PythonObject(benchmark::State& state) {
  const std::string script = std::string(TW_BENCH_SOURCE_DIR) + "/file_manager_refuser.py";
  GError* error = nullptr;
  GSubprocess* python = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "python3", script.c_str(), kStandIn, nullptr);
  if (python == nullptr) {
    g_clear_error(&error);
    return state.SkipWithError("python3 did not start");
  }
  const tw::Ref<GDBusConnection> own_caller = tw::test::new_session_connection();
  GDBusConnection* caller = own_caller.get();
  bool owned = false;
  // Asks up to 1,000 times with 10 ms between, so for about ten seconds or more. Without this wait
  // the bus itself would answer that the name is unknown, which refused_calls would take for a
  // refusal by the object.
  for (int i = 0; i < 1000 && !owned; ++i) {
    GVariant* reply = g_dbus_connection_call_sync(caller, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kStandIn),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    // A failed query counts as "not yet" and is tried again.
    if (reply != nullptr) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
      owned = has != FALSE;
    }
    if (!owned) g_usleep(10000);
  }
  // No early return here, unlike above: the process has started, and the lines at the end must
  // still stop it.
  if (!owned) state.SkipWithError("the python3-gi object did not take its name");
  else
    for (auto _ : state)
      if (!refused_calls(caller, kStandIn)) state.SkipWithError("a call was not refused");
  state.SetItemsProcessed(state.iterations() * kCalls);
  // The wait after the forced exit makes sure the process is gone before the next repetition
  // starts another under the same name.
  g_subprocess_force_exit(python);
  g_subprocess_wait(python, nullptr, nullptr);
  g_object_unref(python);
}

}  // namespace

// One pass of the calls a repetition: the python3-gi object starts anew for each.
BENCHMARK(BM_ProgramService)->Unit(benchmark::kMillisecond)->Iterations(1);
// The fixed count also adds "/iterations:1" to the benchmark's name, which the ratio in main has
// to spell out to find it.
BENCHMARK(BM_PythonObject)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"1,000 refused Show in folder calls: FileManager1 service / python3-gi object",
                                  "BM_ProgramService/iterations:1", "BM_PythonObject/iterations:1", "<=2"}},
                                10);
}
