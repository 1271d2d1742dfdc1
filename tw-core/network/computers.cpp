/*
 * Groups a flat list of network services into one entry per computer and derives titles, addresses
 * and comparison keys from hosts and addresses. group_network_computers gives each service a key,
 * collects equal keys in order of first occurrence, merges groups that an SMB server's short name
 * ties together, and then builds each computer from its finished group. Hosts are compared through
 * host_key, which ignores case, trailing dots and a final ".local". No state is kept between
 * calls.
 */
#include "tw-core/network/computers.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

using namespace location_detail;

namespace {

std::string_view without_trailing_dots(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  return host;
}

std::string_view kind_label(ServiceKind kind) {
  switch (kind) {
    case ServiceKind::Smb: return "SMB";
    case ServiceKind::Sftp: return "SFTP";
    case ServiceKind::Ftp: return "FTP";
    case ServiceKind::WebDav: return "WebDAV";
    case ServiceKind::Nfs: return "NFS";
  }
  return "";
}

bool is_smb(const NetworkService& service) {
  return service_kind_of_address(service.uri) == ServiceKind::Smb;
}

struct Group {
  std::string key;
  std::vector<NetworkService> services;
};

// A service without a host borrows the host of the first service with the same name, ignoring
// ASCII case. The whole list is searched, so it doesn't matter which of the two comes first: an
// unresolved "NAS" joins "nas" at "nas.local" under the key "nas".
std::string group_key(const NetworkService& service, const std::vector<NetworkService>& all) {
  if (!service.host.empty()) return host_key(service.host);
  for (const auto& other : all)
    if (!other.host.empty() && ascii_iequals(other.name, service.name)) return host_key(other.host);
  // The space keeps a name's key apart from every host key.
  return " " + unicode_lower(service.name);
}

// Kinds in list order: no kind first, then Sftp, Ftp, WebDav, Nfs.
int kind_rank(std::optional<ServiceKind> kind) {
  // No kind shares rank 0 with Smb, which causes no mix-up because the SMB services are left out
  // before the list is ordered.
  return kind ? static_cast<int>(*kind) : 0;
}

void order_services(std::vector<NetworkService>& services) {
  struct Keyed {
    int rank;
    std::string folded;
    std::size_t index;
  };
  // The folded names are computed once per service, and the sort moves these small keys only. The
  // comparison reads services by index, so that vector must stay untouched until the sort is done.
  std::vector<Keyed> keys;
  keys.reserve(services.size());
  for (std::size_t i = 0; i < services.size(); ++i)
    keys.push_back({kind_rank(service_kind_of_address(services[i].uri)), casefold(services[i].name), i});
  std::ranges::stable_sort(keys, [&](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.folded != b.folded) return a.folded < b.folded;
    return services[a.index].uri < services[b.index].uri;
  });
  std::vector<NetworkService> ordered;
  ordered.reserve(services.size());
  for (const auto& k : keys) {
    // Of neighbours with the same uri, the first in sorted order stays. The test must come before
    // the move, which empties the source's uri.
    if (!ordered.empty() && ordered.back().uri == services[k.index].uri) continue;
    ordered.push_back(std::move(services[k.index]));
  }
  services = std::move(ordered);
}

// Expects a group with at least one service, since front() is read without a check. Grouping
// ensures this: a group is created right before its first service is added, and merging only adds
// to the groups that remain.
NetworkComputer build_network_computer(Group group) {
  NetworkComputer computer;
  computer.key = std::move(group.key);
  const NetworkService* chosen = nullptr;
  // The first SMB service is the choice until one with a ".local" host turns up, which wins and
  // ends the search.
  for (const auto& s : group.services) {
    if (!is_smb(s)) continue;
    if (!chosen) chosen = &s;
    if (unicode_lower(s.host).ends_with(".local")) {
      chosen = &s;
      break;
    }
  }
  for (const auto& s : group.services) {
    // An SMB short name makes the best title and keeps its case; the host or name of the first
    // service is only the fallback.
    if (is_smb(s) && is_short_computer_name(s.name)) {
      computer.title = s.name;
      break;
    }
  }
  const NetworkService& first = group.services.front();
  if (computer.title.empty())
    computer.title = first.host.empty() ? first.name : display_host(first.host);

  if (chosen) {
    computer.has_smb = true;
    auto parts = parse_address(chosen->uri);
    if (parts && location_scheme_kind(parts->scheme) == SchemeKind::Smb) {
      std::string_view authority = parts->authority;
      if (authority.ends_with(":445")) authority.remove_suffix(4);
      computer.address = "smb://" + std::string(authority) + "/";
    } else {
      computer.address = chosen->uri;
    }
  } else {
    // Even without an SMB service the computer is addressed over smb by its host; the service's
    // own uri is used only when there is no host.
    computer.address = first.host.empty() ? first.uri : "smb://" + first.host + "/";
  }

  // This moves services out of the group, so it has to follow every use of chosen and first, which
  // point into the same vector.
  for (auto& s : group.services)
    if (!is_smb(s)) computer.services.push_back(std::move(s));
  order_services(computer.services);
  return computer;
}

}  // namespace

std::optional<ServiceKind> service_kind_of_scheme(std::string_view scheme) {
  if (scheme == "smb") return ServiceKind::Smb;
  if (scheme == "sftp" || scheme == "ssh") return ServiceKind::Sftp;
  if (scheme == "ftp" || scheme == "ftps") return ServiceKind::Ftp;
  for (std::string_view dav : {"dav", "davs", "webdav", "webdavs", "dav+sd", "davs+sd"})
    if (scheme == dav) return ServiceKind::WebDav;
  if (scheme == "nfs") return ServiceKind::Nfs;
  return std::nullopt;
}

std::optional<ServiceKind> service_kind_of_address(std::string_view address) {
  // Without a colon the scheme is empty and no kind matches. Lower-casing makes "SFTP:" count as
  // "sftp:".
  std::size_t colon = address.find(':');
  std::string_view scheme = colon == std::string_view::npos ? std::string_view{} : address.substr(0, colon);
  return service_kind_of_scheme(ascii_lowered(scheme));
}

std::string service_title(const NetworkService& service) {
  std::string title = service.name.empty() ? display_host(service.host) : service.name;
  if (auto kind = service_kind_of_address(service.uri))
    title.append(" (").append(kind_label(*kind)).append(")");
  return title;
}

bool is_short_computer_name(std::string_view text) {
  // The GLib calls in the loop below require valid UTF-8, so malformed text is refused first.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  glong count = 0;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == '.' || g_unichar_isspace(c) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
        c == 0x205F || c == 0x3000)
      return false;
    ++count;
  }
  // The limit counts characters, not bytes: 15 two-byte letters pass although they take 30 bytes.
  return count >= 1 && count <= 15;
}

std::string display_host(std::string_view host) {
  host = without_trailing_dots(host);
  // The dots have to go first, or "NAS.local." would keep its suffix; this way it gives "NAS".
  if (host.size() >= 6 && ascii_iequals(host.substr(host.size() - 6), ".local")) host.remove_suffix(6);
  return std::string(host);
}

std::string host_key(std::string_view host) {
  std::string key = unicode_lower(without_trailing_dots(host));
  if (key.ends_with(".local")) key.resize(key.size() - 6);
  return key;
}

std::optional<std::string> address_host_key(std::string_view address) {
  const std::optional<std::string> host = address_host(address);
  if (!host) return std::nullopt;
  return host_key(*host);
}

std::string network_folder_title(std::string_view address) {
  auto parts = parse_address(address);
  if (parts) {
    std::string_view path = parts->path;
    while (path.ends_with('/')) path.remove_suffix(1);
    // With trailing slashes gone, "/docs/My%20Files/" yields "My%20Files" and so "My Files". A
    // path of slashes alone leaves nothing and falls through to the general title.
    std::size_t slash = path.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!segment.empty()) return percent_decode_owned(segment);
  }
  return translate("Network folder");
}

std::vector<NetworkComputer> group_network_computers(const std::vector<NetworkService>& services) {
  std::vector<Group> groups;
  for (const auto& service : services) {
    std::string key = group_key(service, services);
    auto it = std::ranges::find(groups, key, &Group::key);
    if (it == groups.end()) {
      groups.push_back({std::move(key), {}});
      it = groups.end() - 1;
    }
    it->services.push_back(service);
  }

  // An SMB server found under one host whose short name is another group's host key takes
  // that group's services in.
  std::vector<std::pair<std::string, std::string>> aliases;  // alias, key
  // For example, an SMB service named "OFFICE" on host "server7" gives the alias "office" for the
  // key "server7", so a separate group "office" is taken into "server7". The pairs are copied
  // strings because the merging below erases groups, which would invalidate references into the
  // vector.
  for (const auto& group : groups)
    for (const auto& s : group.services)
      if (is_smb(s) && is_short_computer_name(s.name)) {
        std::string alias = unicode_lower(s.name);
        // A group whose own key is the alias is left out, so no group is ever merged into itself
        // and then erased.
        if (alias != group.key) aliases.emplace_back(std::move(alias), group.key);
      }
  for (const auto& [alias, key] : aliases) {
    auto from = std::ranges::find(groups, alias, &Group::key);
    auto into = std::ranges::find(groups, key, &Group::key);
    // Either side may be absent: no group has the alias as its key, or an earlier pair has already
    // merged it away. With two groups naming each other, the first pair merges them and the second
    // finds nothing to do.
    if (from == groups.end() || into == groups.end()) continue;
    // Appending keeps the receiving group's own first service in front, where the fallback title
    // and address are taken from.
    std::ranges::move(from->services, std::back_inserter(into->services));
    groups.erase(from);
  }

  std::vector<NetworkComputer> computers;
  computers.reserve(groups.size());
  for (auto& group : groups) computers.push_back(build_network_computer(std::move(group)));
  return computers;
}

}  // namespace tw
