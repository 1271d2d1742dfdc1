/*
 * Breaks network addresses, mount-table entries and GVfs folder names down into hosts, ports,
 * shares, labels and local paths, so that different spellings of one server can be matched. Most
 * address functions begin with parse_address, some after normalise_location, and then take the
 * host and port from split_authority through authority_host and parse_smb_port.
 * smb_server_of_address joins those steps for gvfs_fuse_path and smb_share_path. The code keeps no
 * state between calls, and only gvfs_fuse_path reads the file system. split_authority and
 * gvfs_mount_field return views into the caller's text, which must outlive the result.
 */
#include "tw-core/network/server_address.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

using namespace location_detail;

namespace {

// Each item of the list is a key, "=" and a value.
bool all_pairs_have_values(std::string_view pairs) {
  std::size_t i = 0;
  // The bound includes the end position, so an empty text or the empty item after a trailing comma
  // is examined too, and fails: "server=nas," gives false.
  while (i <= pairs.size()) {
    std::size_t comma = pairs.find(',', i);
    if (comma == std::string_view::npos) comma = pairs.size();
    if (pairs.substr(i, comma - i).find('=') == std::string_view::npos) return false;
    i = comma + 1;
  }
  return true;
}

std::string_view host_and_port(std::string_view authority) {
  // The last "@" ends the user information, so a user name that itself holds one does not leak
  // into the host: "a@b@nas" gives "nas".
  std::size_t at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

}  // namespace

AuthorityParts split_authority(std::string_view authority) {
  std::string_view rest = host_and_port(authority);
  AuthorityParts out;
  std::string_view port;
  // Brackets are looked for before a colon because an IPv6 literal is full of colons:
  // "[fe80::1]:1445" gives "fe80::1" and "1445". Without a closing bracket the whole remainder
  // becomes the host and no port is read.
  if (std::size_t open = rest.find('['); open != std::string_view::npos) {
    std::size_t close = rest.find(']', open + 1);
    out.host = rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    if (close != std::string_view::npos) {
      std::size_t colon = rest.find(':', close + 1);
      if (colon != std::string_view::npos) port = rest.substr(colon + 1);
    }
  } else {
    std::size_t colon = rest.find(':');
    out.host = rest.substr(0, colon);
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  // "nas:" leaves the port unset, so parse_smb_port treats it like "nas" and not as an invalid
  // number.
  if (!port.empty()) out.port = port;
  return out;
}

std::optional<std::string> authority_host(const AddressParts& parts) {
  std::string_view host = split_authority(parts.authority).host;
  if (host.empty()) return std::nullopt;
  // A zone names a network interface, whose case can matter, so only the text before "%" is
  // lowered: "FE80::1%Eth0" becomes "fe80::1%Eth0".
  std::size_t zone = host.find('%');
  std::string out = unicode_lower(host.substr(0, zone));
  if (zone != std::string_view::npos) out.append(host.substr(zone));
  return out;
}

std::optional<std::string> address_host(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  return authority_host(*parts);
}

std::string percent_decode_owned(std::string_view text) {
  return make_valid_utf8(percent_decode_bytes(text));
}

std::optional<std::string> percent_decode_strict(std::string_view text) {
  bool malformed = false;
  std::string decoded = percent_decode_bytes(text, &malformed);
  if (malformed || !is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

// There are three outcomes for callers to tell apart: an error for a bad port, an empty optional
// for no port, and a number, which may be 0.
std::expected<std::optional<std::uint16_t>, std::string> parse_smb_port(const AddressParts& parts) {
  auto split = split_authority(parts.authority);
  if (!split.port) return std::optional<std::uint16_t>{};
  std::string_view port = *split.port;
  unsigned long value = 0;
  for (char c : port) {
    if (!is_ascii_digit(c)) return std::unexpected(translate("Invalid SMB port."));
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Checking after each digit keeps the value from overflowing however long the text is: "65536"
    // is refused at its last digit, when 6553 * 10 + 6 passes the limit, while leading zeros do no
    // harm.
    if (value > 65535) return std::unexpected(translate("Invalid SMB port."));
  }
  return std::optional<std::uint16_t>{static_cast<std::uint16_t>(value)};
}

std::optional<std::string> server_key(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  auto host = authority_host(*parts);
  if (!host) return std::nullopt;
  std::string_view h = *host;
  while (h.ends_with('.')) h.remove_suffix(1);
  // The trailing dots have to go before the suffix test, or "NAS.local." would keep its ".local";
  // as it is, it gives "nas", the same key as "nas.local". Lowering again also folds a zone, which
  // authority_host leaves alone.
  std::string key = unicode_lower(h);
  if (key.ends_with(".local")) key.resize(key.size() - 6);
  return key;
}

std::optional<SmbServer> smb_server_of_address(std::string_view address) {
  auto normal = normalise_location(address);
  if (!normal) return std::nullopt;
  auto parts = parse_address(*normal);
  if (!parts || parts->scheme != "smb") return std::nullopt;
  auto host = authority_host(*parts);
  if (!host) return std::nullopt;
  auto port = parse_smb_port(*parts);
  if (!port) return std::nullopt;
  SmbServer server{std::move(*host), 445};
  // An absent port and port 0 both leave 445 in place, so addresses with and without the default
  // port give equal servers.
  if (*port && **port != 0) server.port = **port;
  return server;
}

LocationResult parse_share_address(std::string_view text) {
  auto normal = normalise_location(text);
  if (!normal) return normal;
  auto parts = parse_address(*normal);
  if (!parts) return std::unexpected(std::move(parts.error()));
  constexpr std::string_view kShareSentence =
      "Enter a shared folder such as \\\\nas\\Projects, not only the server name.";
  SchemeKind kind = location_scheme_kind(parts->scheme);
  if (kind == SchemeKind::Local || kind == SchemeKind::Device || kind == SchemeKind::Cloud ||
      kind == SchemeKind::Other)
    return std::unexpected(translate(kShareSentence));
  // SMB and NFS addresses need at least one non-empty path segment, the share or export; a path of
  // slashes alone is refused. The other schemes that get this far may name just a server.
  if (kind == SchemeKind::Smb || parts->scheme == "nfs") {
    bool named = false;
    std::string_view path = parts->path;
    for (std::size_t i = 0; i <= path.size();) {
      std::size_t slash = path.find('/', i);
      if (slash == std::string_view::npos) slash = path.size();
      if (slash > i) named = true;
      i = slash + 1;
    }
    if (!named) return std::unexpected(translate(kShareSentence));
  }
  return normal;
}

namespace {

// "+" and decimal digits up to 65535; a lone sign is no number.
std::optional<std::uint16_t> option_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::string> share_address_of_mount(const ShareMountFields& entry) {
  if (entry.fs_type != "cifs" && entry.fs_type != "smb3") return std::nullopt;
  auto share = parse_share_address(entry.source);
  if (!share) return std::nullopt;
  auto parts = parse_address(*share);
  if (!parts || location_scheme_kind(parts->scheme) != SchemeKind::Smb) return std::nullopt;
  std::string address = *share;
  for (std::size_t i = 0; i <= entry.super_options.size();) {
    std::size_t comma = entry.super_options.find(',', i);
    if (comma == std::string_view::npos) comma = entry.super_options.size();
    std::string_view option = entry.super_options.substr(i, comma - i);
    i = comma + 1;
    if (!option.starts_with("port=")) continue;
    auto port = option_port(option.substr(5));
    // An unreadable port gives no address at all, since one without the port could point to a
    // different server.
    if (!port) return std::nullopt;
    std::string_view host = split_authority(parts->authority).host;
    if (host.empty()) return std::nullopt;
    address = "smb://";
    // split_authority dropped the brackets of an IPv6 literal; they must return before a port is
    // appended, or its colon could not be told from those of the address.
    if (host.find(':') != std::string_view::npos)
      address.append("[").append(host).append("]");
    else
      address.append(host);
    address.append(":").append(std::to_string(*port)).append(parts->path);
    break;
  }
  std::string_view root = entry.root;
  // An empty root or "/" means that the share itself is mounted, so nothing is appended.
  if (root.empty() || root == "/") return address;
  std::string_view base = address;
  while (base.ends_with('/')) base.remove_suffix(1);
  while (root.starts_with('/')) root.remove_prefix(1);
  auto joined = normalise_location(std::string(base) + "/" + std::string(root));
  if (!joined) return std::nullopt;
  return *joined;
}

// The text is cut at commas first and at "=" second, so a value may hold further "=" signs. A
// prefix such as "smb-share:" counts as part of the first key, so callers looking for that key
// must remove it beforehand.
std::optional<std::string_view> gvfs_mount_field(std::string_view mount_name, std::string_view key) {
  for (std::size_t i = 0; i <= mount_name.size();) {
    std::size_t comma = mount_name.find(',', i);
    if (comma == std::string_view::npos) comma = mount_name.size();
    std::string_view pair = mount_name.substr(i, comma - i);
    i = comma + 1;
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

std::optional<std::string> share_key_value(std::string_view pairs, std::string_view key) {
  auto raw = gvfs_mount_field(pairs, key);
  if (!raw) return std::nullopt;
  // Decoding comes after the split, so an escaped comma ("%2C") within a value does not end the
  // pair.
  return percent_decode_owned(*raw);
}

std::optional<std::string> valid_host_text(std::string_view text, bool brackets) {
  const std::string owned(text);
  if (GInetAddress* ip = g_inet_address_new_from_string(owned.c_str())) {
    const bool v6 = g_inet_address_get_family(ip) == G_SOCKET_FAMILY_IPV6;
    // Only IPv6 takes the canonical form: "2001:DB8:0:0::1" becomes "[2001:db8::1]". An IPv4
    // address leaves this null and passes through the character checks below as plain text.
    gchar* canonical = v6 ? g_inet_address_to_string(ip) : nullptr;
    g_object_unref(ip);
    if (canonical != nullptr) {
      std::string out = "[" + std::string(canonical) + "]";
      g_free(canonical);
      return out;
    }
  }
  if (brackets && text.size() >= 2 && text.front() == '[' && text.back() == ']') return owned;
  // With an explicit length GLib also rejects an embedded NUL, so the loop below, which stops at
  // the first NUL, sees the whole text. Its stepping by characters relies on valid UTF-8 as well.
  if (!g_utf8_validate(owned.data(), static_cast<gssize>(owned.size()), nullptr)) return std::nullopt;
  for (const char* p = owned.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    // The range test must precede the cast to char, which would cut U+0123 down to 0x23, "#", and
    // refuse a valid letter.
    if (c < 0x80 && std::string_view(" #%/:?[\\]@").find(char(c)) != std::string_view::npos) return std::nullopt;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || g_unichar_isspace(c)) return std::nullopt;
  }
  return owned;
}

// The characters are removed and not escaped, so "nas:445" becomes "nas445".
std::string strip_url_delimiters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '#' && c != ':' && c != '?' && c != '@') out.push_back(c);
  return out;
}

// Works on bytes, so a UTF-8 "é" becomes "%C3%A9". A "/" is escaped too: encode a path segment by
// segment, not whole.
std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would index outside kHex without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
  return out;
}

std::optional<std::string> gvfs_fuse_path(std::string_view normal, const std::filesystem::path& fuse) {
  auto server = smb_server_of_address(normal);
  if (!server) return std::nullopt;
  auto parts = parse_address(normal);
  if (!parts) return std::nullopt;
  std::string decoded = percent_decode_owned(parts->path);
  std::string_view path = decoded;
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  // With the outer slashes trimmed and the path not empty, the first piece exists and is the share
  // name; an address of a server alone stops here.
  if (path.empty()) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    pieces.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }

  std::error_code error;
  std::vector<std::string> names;
  // The error_code forms make a missing or unreadable folder end the loop and return none instead
  // of throwing.
  for (std::filesystem::directory_iterator it(fuse, error), end; !error && it != end;
       it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) return std::nullopt;
  // Directory order is unspecified; sorting makes the choice repeatable when several names match.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string_view n = name;
    if (!n.starts_with("smb-share:")) continue;
    // This is stricter than gvfs_share_dir_matches, which ignores items without "=": here one such
    // item rules the name out. 10 is the length of "smb-share:".
    if (!all_pairs_have_values(n.substr(10)) ||
        !gvfs_share_dir_matches(n, server->host, server->port, pieces.front()))
      continue;
    std::filesystem::path result = fuse / name;
    for (std::size_t p = 1; p < pieces.size(); ++p) result /= std::string(pieces[p]);
    return result.string();
  }
  return std::nullopt;
}

bool gvfs_share_dir_matches(std::string_view name, std::string_view host, std::uint16_t port,
                            std::string_view share) {
  if (!name.starts_with("smb-share:")) return false;
  std::string_view pairs = name.substr(10);
  auto server = share_key_value(pairs, "server");
  auto share_name = share_key_value(pairs, "share");
  if (!server || !share_name) return false;
  // Only the entry's server is lowered, so the caller must pass the host in lower case, as
  // smb_server_of_address gives it. The share is folded on both sides.
  if (unicode_lower(*server) != host || casefold(*share_name) != casefold(share)) return false;
  // A name without a port stands for 445. The comparison is by text, so the entry's port must be
  // written without leading zeros.
  std::string entry_port = share_key_value(pairs, "port").value_or("445");
  return entry_port == std::to_string(port);
}

std::string folder_label(std::string_view address) {
  const auto parts = parse_address(address);
  if (!parts || parts->scheme.empty()) return translate("Folder");
  // Only a path of folders has a last one: the program's own pages ("tw:home") have none.
  std::string_view path = parts->path.starts_with('/') ? std::string_view(parts->path) : std::string_view();
  while (path.ends_with('/')) path.remove_suffix(1);
  if (std::string last = percent_decode_owned(path.substr(path.rfind('/') + 1)); !last.empty()) return last;
  if (parts->scheme == "smb")
    if (auto host = authority_host(*parts)) return *host;
  if (!parts->authority.empty()) return parts->authority;
  return translate("Folder");
}

// The server is read from the normalised address, but the segments come from the text as given,
// less its trailing slashes.
std::expected<SmbSharePath, std::string> smb_share_path(std::string_view address) {
  auto server = smb_server_of_address(address);
  if (!server) return std::unexpected(translate("Enter an SMB shared folder."));
  while (address.ends_with('/')) address.remove_suffix(1);
  auto parts = parse_address(address);
  if (!parts) return std::unexpected(std::move(parts.error()));
  const std::string path = percent_decode_owned(parts->path);
  std::string_view rest = path;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  SmbSharePath out{std::move(*server), {}};
  // The test for an empty rest keeps a bare server from yielding one empty segment: it succeeds
  // with no segments, so callers that need a share must check for that.
  for (std::size_t i = 0; !rest.empty() && i <= rest.size();) {
    std::size_t slash = rest.find('/', i);
    if (slash == std::string_view::npos) slash = rest.size();
    out.segments.emplace_back(rest.substr(i, slash - i));
    i = slash + 1;
  }
  return out;
}

// The result serves for comparing only, as decoding and folding cannot be undone. User information
// is dropped, while a port in the authority stays part of the text.
std::string comparison_address(std::string_view address) {
  const auto parts = parse_address(address);
  if (!parts || location_scheme_kind(parts->scheme) != SchemeKind::Smb) return std::string(address);
  std::string_view host = parts->authority;
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  std::string key = "\\\\" + std::string(host);
  for (const char c : percent_decode_owned(parts->path)) key.push_back(c == '/' ? '\\' : c);
  return unicode_lower(key);
}

}  // namespace tw
