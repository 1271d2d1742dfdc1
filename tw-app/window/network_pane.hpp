// The Network page of a pane and a known computer's services, from the window's side: discovery
// runs for the page and its reason for an empty page reaches the window's notice.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/network/mount_places.hpp"
#include "tw-core/network/network_tree.hpp"

namespace tw {

class BrowserWindow;

// Runs discovery for a Network page load: each attempt's new computers reach `deliver` as one
// batch and the context's cache hears every computer; `finish` gets the reason for an empty
// page. Nothing reaches a window that has gone.
void load_network_page(BrowserWindow& window, std::function<void(std::vector<Entry>)> deliver,
                       std::function<void(std::optional<std::string>)> finish);
// A finished Network page load: the window keeps its reason, shown, and refreshes the notice.
void network_page_loaded(BrowserWindow& window, std::optional<std::string> problem);
// The services of the computer discovery already knows for an SMB server address (never a share).
[[nodiscard]] std::optional<std::vector<DiscoveredService>> known_computer_services(BrowserWindow& window,
                                                                                    const std::string& address);

// The Network tree of the navigation pane: the context's computers and the window's network
// places as servers, the expanded ones with the shares their last listing found.
[[nodiscard]] std::vector<NetworkPaneServer> network_pane_servers(BrowserWindow& window);
// The same from places the caller gathered already; `discovered` counts the leading servers that
// are computers discovery found.
[[nodiscard]] std::vector<NetworkPaneServer> network_pane_servers(BrowserWindow& window,
                                                                  const std::vector<NetworkPlaceRecord>& places,
                                                                  std::size_t* discovered = nullptr);
// F5 on the Network page or a server: every expanded server lists its shares again.
void relist_expanded_servers(BrowserWindow& window);
// Expands a shown server (listing its shares again) or collapses it (stopping its listing; the
// shares listed last stay for the next expansion), then rebuilds the pane. Other addresses are
// refused: the action that calls this is reachable from outside.
void toggle_computer(BrowserWindow& window, const std::string& address);
// The window's background discovery, once, while the context knows no computer yet.
void ensure_computers_discovered(BrowserWindow& window);
[[nodiscard]] bool computers_discovery_requested(BrowserWindow& window);
// The same when the navigation pane builds its Network section, except with
// TW_NO_NETWORK_DISCOVERY=1 (the tests' private world, which must not browse the real network).
void start_pane_discovery(BrowserWindow& window);

}  // namespace tw
