#include "tw-core/network/network_places.hpp"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

constexpr glong kSidebarLabelChars = 120;

std::string without_user(std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  return std::string(at == std::string_view::npos ? authority : authority.substr(at + 1));
}

}  // namespace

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
  if (kind != SchemeKind::Server && kind != SchemeKind::Smb) return std::nullopt;
  auto parts = parse_address(address);
  // No user name or password is kept: addresses that hold one are refused wherever they are
  // opened, so such a root could never be listed or opened again.
  if (kind == SchemeKind::Server) {
    if (!parts || parts->authority.rfind('@') == std::string::npos) return std::string(address);
    std::string root = parts->scheme + "://" + without_user(parts->authority) + parts->path;
    if (!parts->query.empty()) root += "?" + parts->query;
    if (!parts->fragment.empty()) root += "#" + parts->fragment;
    return root;
  }
  if (!parts) return std::nullopt;
  std::string_view path = parts->path;
  while (path.starts_with('/')) path.remove_prefix(1);
  return "smb://" + without_user(parts->authority) + "/" + std::string(path.substr(0, path.find('/')));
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

bool NetworkPlaces::remember(std::string_view address) {
  auto root = server_root_of_address(address);
  return root && add_recent_server(std::move(*root));
}

void NetworkPlaces::put_location(NetworkLocation location) {
  auto same = std::ranges::find_if(
      locations, [&](const NetworkLocation& each) { return same_network_place(each.address, location.address); });
  const std::string address = location.address;
  if (same != locations.end())
    *same = std::move(location);
  else
    locations.push_back(std::move(location));
  remember(address);
}

namespace {

// The search index's form of a location: normalised when it can be, without trailing "/", and
// wholly lower case for SMB.
std::string place_key(std::string_view address) {
  auto normal = normalise_location(address);
  std::string key = normal ? std::move(*normal) : std::string(address);
  while (key.ends_with('/')) key.pop_back();
  auto scheme = address_scheme(key);
  if (scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb) {
    if (g_utf8_validate(key.c_str(), static_cast<gssize>(key.size()), nullptr)) {
      gchar* lower = g_utf8_strdown(key.c_str(), static_cast<gssize>(key.size()));
      key = lower;
      g_free(lower);
    } else {
      std::ranges::transform(key, key.begin(), [](char c) { return g_ascii_tolower(c); });
    }
  }
  return key;
}

std::optional<std::string> host_of_entry(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  return authority_host(*parts);
}

}  // namespace

bool NetworkPlaces::forget_location(std::string_view address) {
  const std::string given = place_key(address);
  const auto erased = std::erase_if(locations, [&](const NetworkLocation& each) {
    const std::string key = place_key(each.address);
    return key == given || (key.starts_with(given) && key.size() > given.size() && key[given.size()] == '/');
  });
  return erased > 0;
}

void NetworkPlaces::remove_host(std::string_view host) {
  std::erase_if(recent_servers, [&](const std::string& entry) { return host_of_entry(entry) == host; });
  std::erase_if(locations, [&](const NetworkLocation& each) { return host_of_entry(each.address) == host; });
}

std::vector<NetworkLocation> NetworkPlaces::known_locations() const {
  std::vector<NetworkLocation> out = locations;
  for (const std::string& server : recent_servers) out.push_back({server, ""});
  return out;
}

SmbShareKey smb_share_key(std::string_view address) {
  auto normal = normalise_location(address);
  if (!normal) return std::unexpected(normal.error());
  auto parts = parse_address(*normal);
  if (!parts) return std::unexpected(parts.error());
  if (parts->scheme != "smb") return NotSmbAddress{*normal};
  auto port = parse_smb_port(*parts);
  if (!port) return std::unexpected(port.error());
  SmbShareId id;
  id.port = port->value_or(0) != 0 ? **port : 445;
  std::string path = percent_decode_owned(parts->path);
  while (path.ends_with('/')) path.pop_back();
  gchar* folded = g_utf8_casefold(path.c_str(), static_cast<gssize>(path.size()));
  id.path = folded;
  g_free(folded);
  id.host = authority_host(*parts).value_or("");
  return id;
}

std::optional<SmbShareId> smb_share_of(std::string_view address) {
  auto key = smb_share_key(address);
  if (!key) return std::nullopt;
  const auto* id = std::get_if<SmbShareId>(&*key);
  if (id == nullptr || id->path.empty()) return std::nullopt;
  return *id;
}

bool same_network_place(std::string_view a, std::string_view b) {
  auto first = smb_share_key(a);
  auto second = smb_share_key(b);
  if (!first || !second) return a == b;
  return *first == *second;
}

bool operator==(const NetworkMount& a, const NetworkMount& b) {
  return std::filesystem::path(a.mount_point) == std::filesystem::path(b.mount_point) && a.source == b.source &&
         a.fs_type == b.fs_type;
}

std::vector<NetworkMount> network_mounts_of(const std::vector<MountRecord>& table) {
  std::vector<NetworkMount> out;
  for (const MountRecord& record : table)
    if (record.fs_type == "cifs" || record.fs_type == "smb3") out.push_back({record.mount_point, "", record.fs_type});
  return out;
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
