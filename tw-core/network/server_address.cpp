#include "tw-core/network/server_address.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"

namespace tw {

using namespace location_detail;

namespace {

std::string_view host_and_port(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

}  // namespace

std::optional<std::string> authority_host(const AddressParts& parts) {
  std::string_view rest = host_and_port(parts.authority);
  std::string_view host;
  if (rest.starts_with('[')) {
    std::size_t close = rest.find(']');
    host = close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty()) return std::nullopt;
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

std::expected<std::optional<std::uint16_t>, std::string> parse_smb_port(const AddressParts& parts) {
  std::string_view rest = host_and_port(parts.authority);
  std::string_view port;
  if (rest.starts_with('[')) {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::optional<std::uint16_t>{};
    std::string_view after = rest.substr(close + 1);
    if (!after.starts_with(':')) return std::optional<std::uint16_t>{};
    port = after.substr(1);
  } else {
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::optional<std::uint16_t>{};
    port = rest.substr(colon + 1);
  }
  if (port.empty()) return std::optional<std::uint16_t>{};
  unsigned long value = 0;
  for (char c : port) {
    if (!is_ascii_digit(c)) return std::unexpected(translate("Invalid SMB port."));
    value = value * 10 + static_cast<unsigned long>(c - '0');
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

}  // namespace tw
