// Discovery of the network for the Network page and the navigation pane: a probe of what GVfs
// and the system offer, then up to three browses a little apart (computers answer late), each
// adding the computers not shown yet; a sentence says why nothing could be found.
#pragma once

#include <glib-object.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/network/computers.hpp"
#include "tw-core/network/discovery.hpp"

namespace tw {

// The context's means of discovery; tests hand in their own.
struct DiscoveryRunner {
  std::function<void(std::function<void(NetworkBrowse)>)> browse = browse_network;
  std::function<void(std::function<void(DiscoverySupport)>)> probe = probe_discovery_support;
  std::chrono::milliseconds retry_delay{2500};
};

// The runner of the context (an application context or any object standing for it), made on
// first use.
[[nodiscard]] std::shared_ptr<const DiscoveryRunner> discovery_runner(GObject* context);
void set_discovery_runner(GObject* context, std::shared_ptr<const DiscoveryRunner> runner);

// What a run tells its owner; each call first asks `alive`, and nothing reaches a gone owner.
struct DiscoverySink {
  std::function<bool()> alive;
  // The computers of an attempt not shown yet (page runs only; none for a background run).
  std::function<void(std::vector<NetworkComputer>)> add;
  // Every computer of an attempt, for the context's cache.
  std::function<void(const std::vector<NetworkComputer>&)> merge;
  // The end: why the page is empty, or nothing.
  std::function<void(std::optional<std::string> problem)> finish;
};
void run_discovery(std::shared_ptr<const DiscoveryRunner> runner, DiscoverySink sink);

// Copies of the computers whose key is not among `shown_keys`, in order.
[[nodiscard]] std::vector<NetworkComputer> new_computers(const std::vector<NetworkComputer>& computers,
                                                         const std::vector<std::string>& shown_keys);

}  // namespace tw
