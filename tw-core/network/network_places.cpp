#include "tw-core/network/network_places.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {
constexpr glong kSidebarLabelChars = 120;
}

std::string label_with_drive_letter(std::string_view label, const std::optional<std::string>& letter) {
  if (!letter) return std::string(label);
  const std::string suffix = " (" + *letter + ")";
  const glong room = std::max<glong>(0, kSidebarLabelChars - g_utf8_strlen(suffix.c_str(), -1));
  // Cut on a character, never inside one; a label that is not UTF-8 is cut by bytes.
  std::string kept(label);
  if (g_utf8_validate(kept.c_str(), static_cast<gssize>(kept.size()), nullptr)) {
    if (g_utf8_strlen(kept.c_str(), -1) > room) kept.resize(g_utf8_offset_to_pointer(kept.c_str(), room) - kept.c_str());
  } else if (std::cmp_greater(kept.size(), room)) {
    kept.resize(static_cast<std::size_t>(room));
  }
  while (!kept.empty() && g_ascii_isspace(kept.back())) kept.pop_back();
  return kept + suffix;
}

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
