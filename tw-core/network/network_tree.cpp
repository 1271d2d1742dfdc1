#include "tw-core/network/network_tree.hpp"

#include <glib.h>

#include <algorithm>

#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

std::string_view without_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

bool is_share(const NetworkPlaceRecord& place) { return place.kind != NetworkPlaceKind::Server; }

NetworkArt art_of(const NetworkPlaceRecord& place) { return network_place_art(is_share(place), place.title, !place.connected); }

NetworkPaneServer server_of_place(const NetworkPlaceRecord& place, std::string key) {
  NetworkPaneServer server;
  server.key = std::move(key);
  auto parts = parse_address(place.address);
  std::optional<std::string> host = parts ? authority_host(*parts) : std::nullopt;
  if (host) {
    if (host->ends_with(".local")) host->resize(host->size() - 6);
    server.title = *host;
  } else {
    server.title = place.address;
  }
  if (!parts) {
    server.address = place.address;
  } else {
    auto scheme = address_scheme(place.address);
    const bool smb = scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb;
    server.address = (smb ? std::string("smb") : parts->scheme) + "://" + parts->authority + "/";
  }
  return server;
}

std::string folded(std::string_view text) {
  gchar* out = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
  std::string result = out;
  g_free(out);
  return result;
}

std::vector<NetworkPaneChild> children_of(const NetworkPaneServer& server, const std::vector<NetworkPlaceRecord>& places,
                                          const ServerShares& shares, bool show_hidden) {
  std::vector<NetworkPaneChild> children;
  auto listed = std::ranges::find(shares, server.key, &ServerShares::value_type::first);
  if (listed != shares.end()) {
    struct Sorted {
      const ShareRow* row;
      std::string key;
    };
    std::vector<Sorted> rows;
    for (const ShareRow& row : listed->second)
      if (show_hidden || !row.hidden) rows.push_back({&row, folded(row.label)});
    std::ranges::stable_sort(rows, [](const Sorted& a, const Sorted& b) {
      if (a.row->is_shortcut != b.row->is_shortcut) return !a.row->is_shortcut;
      return a.key < b.key;
    });
    for (const Sorted& sorted : rows) {
      const ShareRow& row = *sorted.row;
      NetworkPaneChild child{row.label, row.address, std::nullopt, {}};
      auto place = std::ranges::find_if(places, [&](const NetworkPlaceRecord& p) {
        return same_network_location(p.address, row.address);
      });
      if (place != places.end()) {
        child.matching_place = *place;
        child.art = art_of(*place);
      } else {
        child.art = {ConnectionState::Connected, row.is_shortcut ? kServerArt : kShareArt};
      }
      children.push_back(std::move(child));
    }
  }
  for (const NetworkPlaceRecord& place : places) {
    if (address_host_key(place.address) != server.key || is_smb_server_address(place.address)) continue;
    if (without_slash(place.address) == without_slash(server.address)) continue;
    if (std::ranges::any_of(children, [&](const NetworkPaneChild& c) { return same_network_location(c.address, place.address); }))
      continue;
    children.push_back({place.title, place.address, place, art_of(place)});
  }
  return children;
}

}  // namespace

bool same_network_location(std::string_view a, std::string_view b) {
  auto first = smb_share_key(a);
  auto second = smb_share_key(b);
  if (!first || !second) return without_slash(a) == without_slash(b);
  return *first == *second;
}

std::vector<NetworkPaneServer> build_network_pane_servers(const std::vector<NetworkComputer>& computers,
                                                          const std::vector<NetworkPlaceRecord>& places,
                                                          const std::vector<std::string>& expanded,
                                                          const ServerShares& shares, bool show_hidden) {
  std::vector<NetworkPaneServer> servers;
  for (const NetworkComputer& computer : computers) servers.push_back({computer.title, computer.address, computer.key, {}, false});
  for (const NetworkPlaceRecord& place : places) {
    auto key = address_host_key(place.address);
    if (!key || std::ranges::find(servers, *key, &NetworkPaneServer::key) != servers.end()) continue;
    servers.push_back(server_of_place(place, std::move(*key)));
  }
  for (NetworkPaneServer& server : servers) {
    server.expanded = std::ranges::find(expanded, server.key) != expanded.end();
    if (server.expanded) server.children = children_of(server, places, shares, show_hidden);
  }
  return servers;
}

}  // namespace tw
