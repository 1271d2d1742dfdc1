#include "tw-core/network/network_places.hpp"

#include <algorithm>

#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

std::optional<std::string> server_root_of_address(std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return std::nullopt;
  SchemeKind kind = location_scheme_kind(scheme->scheme);
  if (kind == SchemeKind::Server) return std::string(address);
  if (kind != SchemeKind::Smb) return std::nullopt;
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  std::string_view path = parts->path;
  while (path.starts_with('/')) path.remove_prefix(1);
  return "smb://" + parts->authority + "/" + std::string(path.substr(0, path.find('/')));
}

bool NetworkPlaces::add_recent_server(std::string root) {
  auto scheme = address_scheme(root);
  const bool server = scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Server;
  auto parts = server ? parse_address(root) : std::expected<AddressParts, std::string>{};
  const auto same = [&](const std::string& entry) {
    if (!server) return entry == root;
    if (!parts) return false;
    auto other = parse_address(entry);
    return other && other->scheme == parts->scheme && other->authority == parts->authority;
  };
  if (std::ranges::any_of(recent_servers, same)) return false;
  recent_servers.push_back(std::move(root));
  return true;
}

bool merge_computers(std::vector<NetworkComputer>& cache, const std::vector<NetworkComputer>& given) {
  bool changed = false;
  for (const auto& computer : given) {
    auto cached = std::ranges::find(cache, computer.key, &NetworkComputer::key);
    if (cached == cache.end()) {
      cache.push_back(computer);
      changed = true;
    } else if (*cached != computer) {
      *cached = computer;
      changed = true;
    }
  }
  return changed;
}

std::optional<NetworkComputer> computer_for_address(const std::vector<NetworkComputer>& cache,
                                                    std::string_view address) {
  if (!is_smb_server_address(address)) return std::nullopt;
  auto key = address_host_key(address);
  if (!key) return std::nullopt;
  auto found = std::ranges::find(cache, *key, &NetworkComputer::key);
  if (found == cache.end()) return std::nullopt;
  return *found;
}

}  // namespace tw
