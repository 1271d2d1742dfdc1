/*
 * Runs the network part of the navigation pane and the loading of the Network page. Discovery
 * feeds found computers into the context's cache, which the windows share, while each window keeps
 * its own tree of expanded servers and listed shares, attached to its widget. Expanding a server
 * starts a listing; when it ends, the rows are stored and the pane is redrawn through
 * apply_view_preferences. Callbacks hold the window weakly and look it up again before use,
 * because discovery, listings and mounts can outlast it.
 */
#include "tw-app/window/network_pane.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/network/discovery.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/network_info_bar.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/loader.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-core/entry/item_facts.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/network/computers.hpp"

namespace tw {

namespace {

constexpr const char* kTreeKey = "tw-network-tree";

// One running listing of a server. Its callbacks share the `current` flag, so they can still tell
// that they were replaced after this record has been destroyed.
struct ShareListing {
  std::string key;
  std::unique_ptr<LoadTask> task;  // dropping it stops the listing
  std::shared_ptr<bool> current = std::make_shared<bool>(true);
};

// Servers are named by host key throughout. Collapsing a server leaves its shares here, so opening
// it again shows the former rows until the new listing ends.
struct NetworkTree {
  std::vector<std::string> expanded;  // in the order expanded
  ServerShares shares;                // the last listing that worked, per server
  std::vector<ShareListing> listings;
  bool computers_requested = false;
};

// Made on first use and deleted together with the window object's data, so the reference must not
// be kept past the window.
NetworkTree& tree_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* tree = static_cast<NetworkTree*>(g_object_get_data(object, kTreeKey));
  if (tree == nullptr) {
    tree = new NetworkTree;
    g_object_set_data_full(object, kTreeKey, tree, +[](gpointer data) { delete static_cast<NetworkTree*>(data); });
  }
  return *tree;
}

// Clears the flag before the record and its task go, so an answer already on its way, or a mount
// still running for this listing, is ignored when it arrives.
void stop_listings(NetworkTree& tree, const std::string& key) {
  std::erase_if(tree.listings, [&](ShareListing& listing) {
    if (listing.key != key) return false;
    *listing.current = false;
    return true;
  });
}

// Files are skipped. An entry with a target address is listed under that target rather than under
// its own address.
std::vector<ShareRow> share_rows(const std::vector<Entry>& entries) {
  std::vector<ShareRow> rows;
  for (const Entry& entry : entries)
    if (entry.is_dir)
      rows.push_back({entry.name, entry.target_uri ? *entry.target_uri : entry.uri, entry.is_hidden,
                      entry.kind == EntryKind::Shortcut});
  return rows;
}

void list_server_shares(BrowserWindow& window, const std::string& address, const std::string& key, bool mounted);

// Ends a listing, or mounts the server and starts a second one. `mounted` tells whether that mount
// was already tried: a second NotMounted is handled as a plain failure, so the two functions
// cannot go round in a loop. A cancelled listing changes nothing.
void shares_listed(const std::shared_ptr<WeakObject<TwBrowserWindow>>& weak, const std::shared_ptr<bool>& current,
                   const std::string& address, const std::string& key, bool mounted,
                   std::shared_ptr<std::vector<Entry>> collected, ListingResult result) {
  Ref<TwBrowserWindow> alive = weak->lock();
  if (!alive || !*current) return;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  if (!result && result.error().kind == ActionError::Kind::Cancelled) return;
  if (!result && result.error().kind == ActionError::Kind::NotMounted && !mounted) {
    // Mounted once, then listed again; a failed or cancelled mount ends quietly.
    mount_location(window_network(window), address, false, [weak, current, address, key](MountResult mount) {
      Ref<TwBrowserWindow> still = weak->lock();
      if (!still || !*current || !mount) return;
      list_server_shares(BrowserWindow::of(still.get()), address, key, true);
    });
    return;
  }
  NetworkTree& tree = tree_of(window);
  stop_listings(tree, key);
  if (result) {
    // The old pair is removed before the new one is added, which keeps one pair per server. On
    // failure this is skipped and the rows of the last good listing stay.
    std::erase_if(tree.shares, [&](const auto& pair) { return pair.first == key; });
    tree.shares.emplace_back(key, share_rows(*collected));
  } else {
    g_debug("The navigation pane could not list %s: %s", address.c_str(), result.error().message().c_str());
  }
  window.apply_view_preferences();
}

// Replaces any listing of the same server that is still running. Batches are gathered aside and
// reach the tree only when the listing finishes, so the pane does not show half a list.
void list_server_shares(BrowserWindow& window, const std::string& address, const std::string& key, bool mounted) {
  NetworkTree& tree = tree_of(window);
  stop_listings(tree, key);
  ShareListing listing{key, nullptr};
  auto weak = std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
  auto collected = std::make_shared<std::vector<Entry>>();
  auto deliver = [collected](std::vector<Entry> batch) {
    for (Entry& entry : batch) collected->push_back(std::move(entry));
  };
  // Copied out because the callback needs the flag itself, while the record is moved into the tree
  // at the end.
  auto current = listing.current;
  auto finish = [weak, current, address, key, mounted, collected](ListingResult result) {
    shares_listed(weak, current, address, key, mounted, collected, std::move(result));
  };
  // A computer that discovery knows brings its other services first, and keeps them when its
  // shares cannot be listed; one without SMB has no shares to list.
  std::optional<NetworkComputer> computer;
  if (window.context() != nullptr) computer = AppContext::of(window.context()).computer_for_address(address);
  if (computer) {
    // Left empty for a computer without SMB, in which case the services are passed on with no
    // address to list.
    std::optional<std::string> listed;
    if (computer->has_smb) listed = address;
    listing.task = load_server_shares(location_display_path(address),
                                      known_computer_services(window, address).value_or(std::vector<DiscoveredService>{}),
                                      std::move(listed), std::move(deliver), std::move(finish));
  } else {
    listing.task = load_folder_listing(address, std::move(deliver), std::move(finish));
  }
  tree.listings.push_back(std::move(listing));
}

}  // namespace

// Each batch of computers goes two ways: as entries to the page through `deliver`, and into the
// shared cache through `merge`. The cache is merged only while the window and its context exist,
// and the broadcast is sent only if the merge changed something, which spares the windows needless
// redraws.
void load_network_page(BrowserWindow& window, std::function<void(std::vector<Entry>)> deliver,
                       std::function<void(std::optional<std::string>)> finish) {
  TwAppContext* context = window.context();
  auto weak = std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
  DiscoverySink sink;
  // Lets the discovery ask whether the window still exists without keeping it alive.
  sink.alive = [weak] { return bool(weak->lock()); };
  sink.add = [deliver = std::move(deliver)](std::vector<NetworkComputer> computers) {
    std::vector<Entry> entries;
    entries.reserve(computers.size());
    for (NetworkComputer& computer : computers)
      entries.push_back(network_computer_entry({std::move(computer.title), std::move(computer.address), std::nullopt, {}}));
    deliver(std::move(entries));
  };
  sink.merge = [weak](const std::vector<NetworkComputer>& computers) {
    Ref<TwBrowserWindow> alive = weak->lock();
    TwAppContext* owner = alive ? BrowserWindow::of(alive.get()).context() : nullptr;
    if (owner == nullptr) return;
    // The navigation pane's tree reads the cache: every window looks again when it changed.
    if (AppContext::of(owner).merge_computers(computers)) AppContext::of(owner).broadcast_places_changed();
  };
  sink.finish = std::move(finish);
  run_discovery(discovery_runner(G_OBJECT(context)), std::move(sink));
}

void start_pane_discovery(BrowserWindow& window) {
  const char* off = std::getenv("TW_NO_NETWORK_DISCOVERY");
  // Only the exact value 1 turns the pane's discovery off; an empty value or 0 leaves it on.
  // Loading the Network page does not look at this variable.
  if (off != nullptr && std::string_view(off) == "1") return;
  ensure_computers_discovered(window);
}

// The problem is stored first because the refresh reads it back from the window's network. An
// empty problem hides the notice.
void network_page_loaded(BrowserWindow& window, std::optional<std::string> problem) {
  window_network(window)->set_discovery_problem(std::move(problem));
  refresh_network_notice(window);
}

// No value means that the computer is unknown or there is no context; an empty list means a known
// computer without services. A service whose address has no scheme is kept, with an empty scheme.
std::optional<std::vector<DiscoveredService>> known_computer_services(BrowserWindow& window,
                                                                      const std::string& address) {
  if (window.context() == nullptr) return std::nullopt;
  auto computer = AppContext::of(window.context()).computer_for_address(address);
  if (!computer) return std::nullopt;
  std::vector<DiscoveredService> services;
  for (const NetworkService& service : computer->services) {
    auto scheme = address_scheme(service.uri);
    services.push_back({service.label, scheme ? scheme->scheme : std::string(), service.uri});
  }
  return services;
}

std::vector<NetworkPaneServer> network_pane_servers(BrowserWindow& window) {
  return network_pane_servers(window, window.network_places());
}

// `discovered` may be null. It receives the number of cached computers alone, before places are
// combined with them, so it can differ from the number of servers returned.
std::vector<NetworkPaneServer> network_pane_servers(BrowserWindow& window, const std::vector<NetworkPlaceRecord>& places,
                                                    std::size_t* discovered) {
  std::vector<NetworkComputer> computers;
  if (window.context() != nullptr) computers = AppContext::of(window.context()).computer_list();
  if (discovered != nullptr) *discovered = computers.size();
  const NetworkTree& tree = tree_of(window);
  return build_network_pane_servers(computers, places, tree.expanded, tree.shares,
                                    window.preferences_snapshot().show_hidden);
}

// Walks a list built beforehand, so starting listings does not disturb the loop. An expanded key
// whose server is no longer in the pane is passed over, and each listing may try a mount again.
void relist_expanded_servers(BrowserWindow& window) {
  for (const NetworkPaneServer& server : network_pane_servers(window))
    if (server.expanded) list_server_shares(window, server.address, server.key, false);
}

// Address text without a host key is ignored, and a server the pane does not show is refused
// before anything changes. The closing redraw shows the new state at once; the shares follow with
// a second redraw from shares_listed.
void toggle_computer(BrowserWindow& window, const std::string& address) {
  const auto key = address_host_key(address);
  if (!key) return;
  const auto servers = network_pane_servers(window);
  const auto shown = std::ranges::find(servers, *key, &NetworkPaneServer::key);
  if (shown == servers.end()) {
    g_warning("toggle-computer refused %s: not a server of the navigation pane", address.c_str());
    return;
  }
  NetworkTree& tree = tree_of(window);
  if (auto at = std::ranges::find(tree.expanded, *key); at != tree.expanded.end()) {
    tree.expanded.erase(at);
    // A listing left running would end with a redraw for a server that is now closed. The stored
    // shares are kept.
    stop_listings(tree, *key);
  } else {
    tree.expanded.push_back(*key);
    // The server's own address is listed, not the text that came with the action.
    list_server_shares(window, shown->address, *key, false);
  }
  window.apply_view_preferences();
}

// Stays false when the cache already held computers at the time of asking, because no discovery
// was started then.
bool computers_discovery_requested(BrowserWindow& window) { return tree_of(window).computers_requested; }

// Starts discovery at most once per window, and only while the shared cache is empty. The flag is
// set after those checks, so a call made without a context does not use up the one attempt.
void ensure_computers_discovered(BrowserWindow& window) {
  NetworkTree& tree = tree_of(window);
  TwAppContext* context = window.context();
  if (tree.computers_requested || context == nullptr || !AppContext::of(context).computer_list().empty()) return;
  tree.computers_requested = true;
  auto weak = std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
  // This sink has no `add` or `finish`: there is no page to fill, and results reach the pane
  // through the cache and the broadcast.
  DiscoverySink sink;
  sink.alive = [weak] { return bool(weak->lock()); };
  sink.merge = [weak](const std::vector<NetworkComputer>& computers) {
    Ref<TwBrowserWindow> alive = weak->lock();
    TwAppContext* owner = alive ? BrowserWindow::of(alive.get()).context() : nullptr;
    if (owner != nullptr && AppContext::of(owner).merge_computers(computers)) AppContext::of(owner).broadcast_places_changed();
  };
  run_discovery(discovery_runner(G_OBJECT(context)), std::move(sink));
}

}  // namespace tw
