/*
 * Looks for computers on the network in a few spaced attempts and feeds them to a sink as they
 * turn up. run_discovery probes what the system supports, then attempt browses, passes the listing
 * to take_listing and sets a timer for the next round. One shared Run carries the services and
 * shown keys from round to round, and after_attempts or end closes it. The runner that does the
 * probing and browsing can be stored on a GObject so that callers with the same context share it.
 */
#include "tw-app/network/discovery.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <utility>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/network/mount_error.hpp"

namespace tw {

namespace {

constexpr const char* kRunnerKey = "tw-discovery-runner";
constexpr int kAttempts = 3;

// Kept alive by the callbacks and the timer that hold it. `services` and `shown_keys` only grow
// during a run.
struct Run {
  std::shared_ptr<const DiscoveryRunner> runner;
  DiscoverySink sink;
  DiscoverySupport support;
  std::vector<NetworkService> services;
  std::vector<std::string> shown_keys;
  int attempt = 0;
};

// A sink without an `alive` function counts as alive.
bool alive(const Run& run) { return !run.sink.alive || run.sink.alive(); }

void end(const std::shared_ptr<Run>& run, std::optional<std::string> problem) {
  if (run->sink.finish && alive(*run)) run->sink.finish(std::move(problem));
}

void after_attempts(const std::shared_ptr<Run>& run) {
  // The missing-services sentence is given only when no computer was shown and neither service is
  // there. With one of them present, an empty result is no problem.
  if (!run->shown_keys.empty() || run->support.avahi_running || run->support.wsdd_available) return end(run, std::nullopt);
  end(run, translate("Avahi (DNS-SD) is not running and wsdd (WS-Discovery) is not installed."));
}

void attempt(std::shared_ptr<Run> run);

void take_listing(const std::shared_ptr<Run>& run, NetworkListing listing) {
  for (const std::string& problem : listing.problems) g_debug("Network discovery: %s", problem.c_str());
  // Services are told apart by URI and the first one seen stays, so a repeat in a later round adds
  // nothing.
  for (NetworkService& service : listing.services)
    if (std::ranges::find(run->services, service.uri, &NetworkService::uri) == run->services.end())
      run->services.push_back(std::move(service));
  // Grouping covers all services so far, not just this listing, so one found in round 2 can join a
  // computer from round 1.
  const std::vector<NetworkComputer> computers = group_network_computers(run->services);
  if (run->sink.add) {
    std::vector<NetworkComputer> fresh = new_computers(computers, run->shown_keys);
    if (!fresh.empty()) {
      // The keys must be noted before `fresh` is moved into the sink, or the next round would
      // offer the same computers again.
      for (const NetworkComputer& computer : fresh) run->shown_keys.push_back(computer.key);
      if (alive(*run))
        run->sink.add(std::move(fresh));
      else
        g_debug("Failed to upgrade `window`");
    }
  }
  // Unlike `add`, `merge` gets the full list each round, including computers already shown.
  if (run->sink.merge && alive(*run)) run->sink.merge(computers);
}

void attempt(std::shared_ptr<Run> run) {
  ++run->attempt;
  auto browse = run->runner->browse;
  browse([run](NetworkBrowse outcome) {
    if (outcome) {
      take_listing(run, std::move(*outcome));
    } else {
      const DiscoveryError& error = outcome.error();
      const bool cancelled = error.gio && g_error_matches(error.gio.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
      // Only the first attempt's own failure is the reason; later ones end the attempts quietly.
      if (run->attempt == 1 && error.kind == DiscoveryError::Kind::Gio && !cancelled)
        return end(run, MountError::gio(g_error_copy(error.gio.get())).message());
      return after_attempts(run);
    }
    // With three attempts there are at most two delays: the third listing ends the run here.
    if (run->attempt >= kAttempts) return after_attempts(run);
    // The timer owns this pointer. Its destroy function deletes it once the source is removed,
    // after the next attempt has been started.
    auto* held = new std::shared_ptr<Run>(run);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(run->runner->retry_delay.count()),
        +[](gpointer data) -> gboolean {
          attempt(*static_cast<std::shared_ptr<Run>*>(data));
          return G_SOURCE_REMOVE;
        },
        held, +[](gpointer data) { delete static_cast<std::shared_ptr<Run>*>(data); });
  });
}

}  // namespace

// The first call stores a new runner on the context and later calls return that one. Without a
// context each call makes its own.
std::shared_ptr<const DiscoveryRunner> discovery_runner(GObject* context) {
  using Held = std::shared_ptr<const DiscoveryRunner>;
  auto* held = context != nullptr ? static_cast<Held*>(g_object_get_data(context, kRunnerKey)) : nullptr;
  if (held != nullptr) return *held;
  auto runner = std::make_shared<const DiscoveryRunner>();
  if (context != nullptr) set_discovery_runner(context, runner);
  return runner;
}

void set_discovery_runner(GObject* context, std::shared_ptr<const DiscoveryRunner> runner) {
  using Held = std::shared_ptr<const DiscoveryRunner>;
  // Storing a runner again deletes the previous holder, but a run already started keeps its runner
  // through its own shared pointer.
  g_object_set_data_full(context, kRunnerKey, new Held(std::move(runner)),
                         +[](gpointer data) { delete static_cast<Held*>(data); });
}

std::vector<NetworkComputer> new_computers(const std::vector<NetworkComputer>& computers,
                                           const std::vector<std::string>& shown_keys) {
  std::vector<NetworkComputer> out;
  for (const NetworkComputer& computer : computers)
    if (std::ranges::find(shown_keys, computer.key) == shown_keys.end()) out.push_back(computer);
  return out;
}

void run_discovery(std::shared_ptr<const DiscoveryRunner> runner, DiscoverySink sink) {
  auto run = std::make_shared<Run>();
  run->runner = std::move(runner);
  run->sink = std::move(sink);
  auto probe = run->runner->probe;
  probe([run](DiscoverySupport support) {
    // Stored before anything else because after_attempts reads it when the rounds are over.
    run->support = support;
    if (!support.network_browser) return end(run, translate("The GVfs network browser is not installed."));
    attempt(run);
  });
}

}  // namespace tw
