// Reading what GVfs's network browser lists and what Avahi answers about a WebDAV service into
// the places of the Network page.
#pragma once

#include <glib.h>

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/network/computers.hpp"

namespace tw {

// One child of network:///.
struct NetworkEntry {
  std::string display_name;
  std::string name;  // invalid UTF-8 replaced
  std::optional<std::string> target_uri;
};

// A WebDAV service announced over DNS-SD (a dav+sd or davs+sd target).
struct WebDavService {
  std::string name;
  std::string service_type;  // "_webdav._tcp" or "_webdavs._tcp"
  std::string domain;
  std::string target_uri;
  std::string label;
  friend bool operator==(const WebDavService&, const WebDavService&) = default;
};

// The parts of Avahi's ResolveService reply that are used.
struct ResolvedService {
  std::string host;
  std::vector<std::string> txt;  // only the records that are UTF-8
  std::uint16_t port = 0;
};

// A server the browser found: its address without a path, for SMB and server schemes only.
[[nodiscard]] std::optional<NetworkService> network_server_of_entry(const NetworkEntry& entry);
// The instance name of a "dnssd-server-" entry name.
[[nodiscard]] std::optional<std::string> computer_name_of_entry_name(std::string_view name);
[[nodiscard]] std::optional<WebDavService> webdav_service_of_entry(const NetworkEntry& entry);

// The server entries in listing order, a repeated address taking the earlier one's place, then
// ordered by label.
[[nodiscard]] std::vector<NetworkService> collect_network_servers(const std::vector<NetworkEntry>& entries);
// By the case-fold of the label; equal labels keep their order.
void order_network_services(std::vector<NetworkService>& services);

// Avahi's ResolveService arguments for the service, every interface and protocol.
[[nodiscard]] GVariant* resolve_service_arguments(const WebDavService& service);
// None when the reply lacks a host, a port or its TXT records.
[[nodiscard]] std::optional<ResolvedService> parse_resolved_service(GVariant* reply);
[[nodiscard]] std::optional<NetworkService> webdav_service_address(const WebDavService& service,
                                                                   const ResolvedService& resolved);
// What the browser lists when Avahi cannot resolve the service: its own target, no host.
[[nodiscard]] NetworkService unresolved_webdav_service(const WebDavService& service);

// Avahi's ResolveService on the system bus, never starting Avahi, within 2 s; none when the bus,
// Avahi or its reply is missing. `done` runs on the calling thread's main context.
void resolve_webdav_service(const WebDavService& service, GCancellable* cancellable,
                            std::function<void(std::optional<ResolvedService>)> done);
// Whether Avahi answers GetState on the system bus (never started, 2 s at most).
void avahi_answers(GCancellable* cancellable, std::function<void(bool)> done);

// Which discovery back ends are there; a back end that cannot be asked counts as absent.
struct DiscoverySupport {
  bool network_browser = false;  // GVfs browses network:///
  bool avahi_running = false;    // GVfs reads DNS-SD and Avahi answers
  bool wsdd_available = false;   // GVfs reads WS-Discovery and a wsdd program is on the path
  friend bool operator==(const DiscoverySupport&, const DiscoverySupport&) = default;
};
// Over the default GVfs's schemes.
void probe_discovery_support(std::function<void(DiscoverySupport)> done);
// Over the given schemes; wsdd is only looked for, never started.
void probe_discovery_support_of(const std::vector<std::string>& schemes, GCancellable* cancellable,
                                std::function<void(DiscoverySupport)> done);

// The WebDAV services among the entries, resolved one after another (32 at most) and appended
// to `services` unless one with the same address is there already.
void add_webdav_services(std::vector<NetworkEntry> entries, std::vector<NetworkService> services,
                         GCancellable* cancellable,
                         std::function<void(std::vector<NetworkService>)> done);

// What one browse of the network found: services unique by address, ordered by label, and the
// sentence of a listing that broke off after some entries.
struct NetworkListing {
  std::vector<NetworkService> services;
  std::vector<std::string> problems;
};
struct DiscoveryError {
  enum class Kind : std::uint8_t { Gio, TimedOut };
  Kind kind = Kind::TimedOut;
  std::shared_ptr<GError> gio;  // for Gio
};
using NetworkBrowse = std::expected<NetworkListing, DiscoveryError>;

// Mounts network:/// (never asking for a password), reads at most 500 entries 100 at a time,
// collects the servers and resolves the WebDAV services; within 15 s, else TimedOut, its calls
// cancelled. `done` runs once on the calling thread's main context.
void browse_network(std::function<void(NetworkBrowse)> done);

}  // namespace tw
