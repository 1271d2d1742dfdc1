/*
 * Builds one list of network places out of saved shares, known places, current mounts and system
 * mounts, merging entries that mean the same location. network_places_model turns the inputs into
 * Candidates in order of precedence, normalises each address and derives a key from it. A new key
 * normally adds a record, while one seen before goes to merge_network_place, which updates the
 * record already there. A list of explicit-title flags runs parallel to the records and decides
 * whether a later unsaved candidate may respell a title.
 */
#include "tw-core/places/network_places.hpp"

#include <glib.h>

#include <map>

#include "tw-core/base/gobject.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

struct Candidate {
  std::string address;
  std::string label;
  bool saved = false;
  bool connected = false;
  NetworkPlaceKind kind = NetworkPlaceKind::Place;
  // True when the label came from a saved share or a labelled known place, false for mounts and
  // for titles derived from an address.
  bool explicit_title = false;
};

std::string folded(std::string_view text) {
  GLibPtr<char> out{g_utf8_casefold(text.data(), static_cast<gssize>(text.size()))};
  return out.get();
}

bool network_scheme(SchemeKind kind) {
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}

}  // namespace

std::string file_address_of_mount_point(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

namespace {

// /mnt/data/ gives data, and a lone slash gives an empty name. Mount points can hold arbitrary
// bytes, so invalid UTF-8 is replaced before the name serves as a title.
std::string last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  GLibPtr<char> valid{g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()))};
  return valid.get();
}

// For smb: host, port and the folded path without trailing slashes; else the address itself.
std::optional<std::string> place_key(const std::string& address) {
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  if (location_scheme_kind(parts->scheme) != SchemeKind::Smb) return address;
  auto port = parse_smb_port(*parts);
  // An unusable port gives no key, and the model then leaves the candidate out.
  if (!port) return std::nullopt;
  std::string path = parts->path;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return authority_host(*parts).value_or("") + ":" + std::to_string(port->value_or(445)) + folded(path);
}

std::optional<std::string> server_key(const std::string& address) {
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  return parts->scheme + "://" + parts->authority;
}

// Folds a candidate into the record at i. A saved one takes over address and title; since saved
// shares are added first, this happens when two of them have the same key. Others can set
// connected but never clear it, and they leave the address alone.
void merge_network_place(std::vector<NetworkPlaceRecord>& places, std::vector<bool>& explicit_titles, std::size_t i,
           const Candidate& candidate, const std::string& address, const std::string& title) {
  NetworkPlaceRecord& place = places[i];
  if (candidate.saved) {
    place.address = address;
    place.title = title;
    place.saved = true;
    explicit_titles[i] = true;
    place.connected = place.connected || candidate.connected;
    return;
  }
  place.connected = place.connected || candidate.connected;
  if (candidate.connected || explicit_titles[i]) return;
  const auto ours = smb_share_name(place.address);
  const auto theirs = smb_share_name(address);
  if (!ours || !theirs || *ours == *theirs || folded(*ours) != folded(*theirs)) return;
  if (!place.title.starts_with(*ours)) return;
  place.title = *theirs + place.title.substr(ours->size());
}

}  // namespace

NetworkPlaceKind network_place_kind(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts || location_scheme_kind(parts->scheme) != SchemeKind::Smb) return NetworkPlaceKind::Place;
  for (char c : parts->path)
    if (c != '/') return NetworkPlaceKind::Place;
  return NetworkPlaceKind::Server;
}

std::optional<std::string> smb_share_name(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts || parts->scheme != "smb") return std::nullopt;
  std::string_view path;
  // path is a view into decoded, which must therefore stay alive until the result is copied out.
  const std::string decoded = percent_decode_owned(parts->path);
  path = decoded;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::size_t slash = path.find('/');
  if (path.empty()) return std::nullopt;
  // A share is the segment before the next "/": a path of only a share has one too.
  return std::string(path.substr(0, slash));
}

std::string address_last_segment(const AddressParts& parts) {
  std::string path = percent_decode_owned(parts.path);
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<NetworkPlaceRecord> network_places_model(const std::vector<SavedShareInput>& saved,
                                                     const std::vector<KnownPlaceInput>& known,
                                                     const std::vector<PresentMountInput>& mounts,
                                                     const std::vector<SystemMountInput>& system_mounts) {
  // Order sets precedence: the first candidate with a key creates the record and later ones merge
  // into it. Known places without a label come last, so a mount's name wins over a title derived
  // from their address.
  std::vector<Candidate> candidates;
  for (const auto& share : saved) candidates.push_back({share.address, share.label, true, share.connected, NetworkPlaceKind::Place, true});
  for (const auto& place : known)
    if (!place.label.empty()) candidates.push_back({place.address, place.label, false, false, network_place_kind(place.address), true});
  for (const auto& mount : mounts)
    if (mount.present) candidates.push_back({mount.root, mount.name, false, true, network_place_kind(mount.root), false});
  for (const auto& mount : system_mounts) {
    if ((mount.fs_type != "cifs" && mount.fs_type != "smb3") || !mount.mount_point.starts_with('/')) continue;
    candidates.push_back({file_address_of_mount_point(mount.mount_point), mount.label.empty() ? last_component(mount.mount_point) : mount.label,
                          false, true, NetworkPlaceKind::MappedDrive, false});
  }
  for (const auto& place : known)
    if (place.label.empty()) candidates.push_back({place.address, "", false, false, network_place_kind(place.address), false});

  std::vector<NetworkPlaceRecord> places;
  std::vector<bool> explicit_titles;
  std::map<std::string, std::size_t> by_key, by_server;
  for (const Candidate& candidate : candidates) {
    auto address = normalise_location(candidate.address);
    if (!address || address->empty()) continue;
    const auto scheme = address_scheme(*address);
    const SchemeKind kind = scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Other;
    // Mapped drives carry a file address, which is not a network scheme, so they need this
    // exception.
    if ((!scheme || !network_scheme(kind)) && candidate.kind != NetworkPlaceKind::MappedDrive) continue;
    std::string title = candidate.label;
    if (title.empty()) {
      if (auto parts = parse_address(*address)) {
        title = address_last_segment(*parts);
        if (title.empty()) title = authority_host(*parts).value_or("");
      }
    }
    const auto key = place_key(*address);
    if (!key) continue;
    if (auto it = by_key.find(*key); it != by_key.end()) {
      merge_network_place(places, explicit_titles, it->second, candidate, *address, title);
      continue;
    }
    std::optional<std::string> server = kind == SchemeKind::Server ? server_key(*address) : std::nullopt;
    // A saved share keeps a row for its own path even if its server is already listed. An unsaved
    // candidate joins the server's first record whatever its path.
    if (server && !candidate.saved) {
      if (auto it = by_server.find(*server); it != by_server.end()) {
        merge_network_place(places, explicit_titles, it->second, candidate, *address, title);
        continue;
      }
    }
    places.push_back({*address, title, candidate.saved, candidate.connected, candidate.kind});
    // Must grow together with places, since merge_network_place uses one index for both.
    explicit_titles.push_back(candidate.explicit_title);
    by_key.emplace(*key, places.size() - 1);
    // emplace keeps an existing entry, so with two saved folders on one server the first remains
    // the target of later merges.
    if (server) by_server.emplace(*server, places.size() - 1);
  }
  return places;
}

}  // namespace tw
