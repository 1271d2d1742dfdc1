/*
 * Splits address texts into scheme, authority, path, query and fragment, and rebuilds server
 * addresses in one canonical spelling. Device addresses are cut up as typed by split_address;
 * parse_address hands everything else to parse_server_address, which cleans the text and checks
 * the server name. canonical_server_address builds on that parser and adds its own rules for user
 * names, queries and paths. Parsers that can refuse return a translated sentence for the user,
 * while the yes/no questions turn a refusal into false. The UTF-8 helpers at the top repair
 * invalid input before handing it to GLib's case functions.
 */
#include "tw-core/location/address.hpp"

#include <arpa/inet.h>
#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

using namespace location_detail;

namespace location_detail {

// Lowers the whole text with GLib, whose result can depend on the current locale;
// default_lower_case is the variant that does not.
std::string unicode_lower(std::string_view text) {
  // An empty view may have no data at all, which g_utf8_strdown refuses.
  if (text.empty()) return {};
  std::string valid;
  if (!is_valid_utf8(text)) {
    valid = make_valid_utf8(text);
    text = valid;
  }
  gchar* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(lowered ? lowered : "");
  g_free(lowered);
  return out;
}

namespace {

// Letters with case, and the marks and punctuation that a word's case passes over, as the
// final-sigma rule counts them.
bool is_cased(gunichar c) { return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c); }
// The characters in the default branch are punctuation that can stand inside a word, such as the
// apostrophe, so they neither end a word nor start one.
bool is_case_ignorable(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL: return true;
    default: return c == '\'' || c == '.' || c == ':' || c == 0x00B7 || c == 0x2019 || c == 0x2027;
  }
}

// A capital sigma that ends a word (a cased letter before it, none after it) lowers to the
// final form.
bool ends_word(std::string_view text, std::size_t at, std::size_t next) {
  // `at` and `next` are the byte offsets of the sigma and of the character after it. In "ΟΔΟΣ"
  // they are 6 and 8: the letter before is cased and nothing follows, so the sigma is final. In
  // "ΣΑ" nothing stands before it, so it is not.
  bool before = false;
  for (const char* p = text.data() + at; p > text.data();) {
    p = g_utf8_prev_char(p);
    const gunichar c = g_utf8_get_char(p);
    if (is_case_ignorable(c)) continue;
    // The nearest character that is not ignorable decides alone; a space or digit here means the
    // sigma does not end a word.
    before = is_cased(c);
    break;
  }
  if (!before) return false;
  for (const char* p = text.data() + next; p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (is_case_ignorable(c)) continue;
    return !is_cased(c);
  }
  // Only ignorable characters, or none, follow up to the end of the text.
  return true;
}

}  // namespace

// Maps one character at a time without regard to the locale, so the same input gives the same
// output on every host. Only the sigma needs its neighbours, which is why ends_word gets the whole
// text and not just the character.
std::string default_lower_case(std::string_view text) {
  std::string valid;
  if (!is_valid_utf8(text)) {
    valid = make_valid_utf8(text);
    text = valid;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char* here = text.data() + at;
    const gunichar c = g_utf8_get_char(here);
    const std::size_t next = std::size_t(g_utf8_next_char(here) - text.data());
    if (c == 0x0130) {
      out += "i\xCC\x87";  // the one full mapping that is longer than its simple one
    } else if (c == 0x03A3) {
      out += ends_word(text, at, next) ? "\xCF\x82" : "\xCF\x83";
    } else {
      // g_unichar_to_utf8 may write up to 6 bytes and adds no terminator, so the append uses the
      // returned length.
      char buffer[6];
      out.append(buffer, std::size_t(g_unichar_to_utf8(g_unichar_tolower(c), buffer)));
    }
    at = next;
  }
  return out;
}

// A zero byte inside the text counts as invalid too, so make_valid_utf8 replaces it and GLib's
// string functions do not stop there.
bool is_valid_utf8(std::string_view text) noexcept {
  return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

// Invalid bytes become U+FFFD, so the change cannot be undone, and texts that differ only in such
// bytes can come out equal. Use the result for comparing or showing, not for finding the original
// name again.
std::string make_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::string casefold(std::string_view text) {
  std::string valid = make_valid_utf8(text);
  gchar* folded = g_utf8_casefold(valid.data(), static_cast<gssize>(valid.size()));
  std::string out(folded ? folded : "");
  g_free(folded);
  return out;
}

// The pieces are views into `text`, which must outlive them. "/a//b/" gives "a" and "b": leading,
// doubled and trailing slashes add nothing.
std::vector<std::string_view> non_empty_pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t slash = text.find('/', i);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > i) out.push_back(text.substr(i, slash - i));
    i = slash + 1;
  }
  return out;
}

// Decodes to raw bytes, which need not be valid UTF-8 and may include a zero byte. A "%" without
// two hex digits stays as it is: "a%20b%2" gives "a b%2" and sets `malformed`. The flag is only
// ever set to true, so the caller must start it at false.
std::string percent_decode_bytes(std::string_view text, bool* malformed) {
  std::string out;
  out.reserve(text.size());
  // The runs between escapes are copied whole.
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t percent = text.find('%', i);
    out.append(text.substr(i, percent == std::string_view::npos ? std::string_view::npos : percent - i));
    if (percent == std::string_view::npos) break;
    i = percent;
    if (i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 3;
      continue;
    }
    if (malformed) *malformed = true;
    out.push_back('%');
    // Steps over the "%" alone, so an escape directly behind it is still decoded: "%%41" gives
    // "%A".
    ++i;
  }
  return out;
}

}  // namespace location_detail

namespace {

constexpr std::string_view kBracketSentence =
    "Put only an IPv6 address in brackets, as in smb://[fe80::1]/share.";
constexpr std::string_view kQuerySentence =
    "In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path.";
constexpr std::string_view kCredentialsSentence =
    "Do not put a username or password in the address. Use the Tidewell sign-in dialog.";

// inet_pton needs a terminated string, which a view does not promise, hence the copy.
bool is_ipv4_text(std::string_view text) {
  std::string copy(text);
  in_addr address{};
  return inet_pton(AF_INET, copy.c_str(), &address) == 1;
}

bool is_ipv6_text(std::string_view text) {
  std::string copy(text);
  in6_addr address{};
  return inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

std::string refuse_host(std::string_view sentence, std::string_view host) {
  return translate_format(sentence, {{"host", host}});
}

// The bracket rules of a server authority; an empty optional when they pass.
std::optional<std::string> check_brackets(std::string_view authority) {
  bool open = authority.find('[') != std::string_view::npos;
  bool close = authority.find(']') != std::string_view::npos;
  if (!open && !close) return std::nullopt;
  // One kind of bracket without the other is refused wherever it stands, the user part included.
  if (open != close) return translate(kBracketSentence);
  std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view bracketed;
  std::size_t open_at = host.find('[');
  // For "me@[fe80::1]:22" the host is "[fe80::1]:22": the brackets are at 0 and 8, a colon
  // follows, and "fe80::1" goes on to the checks below. Only the end of the host or a colon may
  // follow the closing bracket; the port itself is not examined here.
  if (open_at != std::string_view::npos) {
    std::size_t close_at = host.find(']', open_at + 1);
    if (close_at == std::string_view::npos || open_at != 0 ||
        !(close_at + 1 == host.size() || host[close_at + 1] == ':'))
      return translate(kBracketSentence);
    bracketed = host.substr(1, close_at - 1);
  } else {
    bracketed = host.substr(0, host.find(':'));
  }
  if (!bracketed.empty() && bracketed.front() == 'v') {
    // The form is "v", one or more hex digits, a dot and at least one more character: "v1.a"
    // passes, "v.a" does not. What follows the dot is not checked further.
    std::size_t i = 1;
    while (i < bracketed.size() && is_hex_digit(bracketed[i])) ++i;
    bool ok = i > 1 && i < bracketed.size() && bracketed[i] == '.' && i + 1 < bracketed.size();
    if (ok) return std::nullopt;
    return refuse_host("The server name “{host}” in brackets is not a valid IPvFuture address.",
                       bracketed);
  }
  if (bracketed.size() <= 15 && is_ipv4_text(bracketed))
    return refuse_host("Enter the IPv4 address “{host}” without brackets.", bracketed);
  std::string_view address = bracketed;
  std::size_t percent = bracketed.find('%');
  bool ok = true;
  if (percent != std::string_view::npos) {
    // inet_pton does not take a zone, so it is cut off first: "fe80::1%eth0" is tested as
    // "fe80::1". An empty zone or a second "%" is refused.
    std::string_view zone = bracketed.substr(percent + 1);
    address = bracketed.substr(0, percent);
    ok = !zone.empty() && zone.find('%') == std::string_view::npos;
  }
  if (!ok || !is_ipv6_text(address))
    return refuse_host("The server name “{host}” in brackets is not an IPv6 address.", bracketed);
  return std::nullopt;
}

bool has_non_ascii(std::string_view text) noexcept {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Full-width and other compatibility forms that would turn into separators.
std::optional<std::string> check_non_ascii_authority(std::string_view authority) {
  // NFKC leaves ASCII unchanged, so plain names need no normalising.
  if (!has_non_ascii(authority)) return std::nullopt;
  const std::string stripped = strip_url_delimiters(authority);
  gchar* normal =
      g_utf8_normalize(stripped.data(), static_cast<gssize>(stripped.size()), G_NORMALIZE_NFKC);
  // Text that is not UTF-8 cannot be normalised; refuse it the same way.
  bool bad = normal == nullptr;
  if (normal) {
    // A full-width slash, U+FF0F, normalises to "/" and would move the end of the server name. The
    // view points into `normal`, so the search has to finish before the g_free.
    std::string_view n(normal);
    bad = n.find_first_of("/?#:@") != std::string_view::npos;
    g_free(normal);
  }
  if (!bad) return std::nullopt;
  return translate_format(
      "The server name “{authority}” contains characters that are not allowed in an address.",
      {{"authority", authority}});
}

}  // namespace

// Query and fragment can stay empty because split_address refuses a text containing "?" or "#".
AddressParts AddressSplit::to_parts() const {
  return AddressParts{ascii_lowered(scheme), std::string(authority), std::string(path), {}, {}};
}

// A single letter is enough, so the drive letter in "C:/x" counts as a scheme. Callers that must
// tell the two apart also look for the "//", as parse_location does.
bool is_valid_scheme(std::string_view text) noexcept {
  if (text.empty() || !is_ascii_alpha(text.front())) return false;
  for (char c : text.substr(1))
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// Compares exactly, so the scheme must already be in lower case, as address_scheme and to_parts
// deliver it. An empty or unknown scheme is Other.
SchemeKind location_scheme_kind(std::string_view s) noexcept {
  if (s == "file") return SchemeKind::Local;
  if (s == "smb") return SchemeKind::Smb;
  if (s == "mtp" || s == "afc" || s == "gphoto2") return SchemeKind::Device;
  if (s == "ssh" || s == "sftp" || s == "ftp" || s == "ftps" || s == "dav" || s == "davs" ||
      s == "nfs" || s == "webdav" || s == "webdavs")
    return SchemeKind::Server;
  if (s == "onedrive" || s == "google-drive") return SchemeKind::Cloud;
  return SchemeKind::Other;
}

// Cuts at the first colon whatever follows, so "host:22" gives scheme "host" and rest "22". `rest`
// is a view into `text`; only the scheme is a copy.
std::optional<SchemeSplit> address_scheme(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view scheme = text.substr(0, colon);
  if (!is_valid_scheme(scheme)) return std::nullopt;
  return SchemeSplit{ascii_lowered(scheme), text.substr(colon + 1)};
}

std::optional<AddressSplit> split_address(std::string_view text) noexcept {
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view scheme = text.substr(0, sep);
  if (!is_valid_scheme(scheme)) return std::nullopt;
  std::string_view rest = text.substr(sep + 3);
  if (rest.empty() || rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return AddressSplit{scheme, rest, "/"};
  if (slash == 0) return std::nullopt;
  return AddressSplit{scheme, rest.substr(0, slash), rest.substr(slash)};
}

std::expected<AddressParts, std::string> parse_address(std::string_view text) {
  if (auto split = split_address(text)) {
    AddressParts parts = split->to_parts();
    if (location_scheme_kind(parts.scheme) == SchemeKind::Device) return parts;
  }
  return parse_server_address(text);
}

std::expected<AddressParts, std::string> parse_server_address(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 0x20) ++start;
  // Leading spaces and control characters go, and tabs and line breaks go everywhere, so an
  // address pasted across two lines still parses. Spaces inside or at the end stay. The views
  // below point into this string, so it must live until the parts are copied.
  std::string cleaned;
  cleaned.reserve(text.size() - start);
  for (char c : text.substr(start))
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);

  AddressParts parts;
  std::string_view rest = cleaned;
  if (auto scheme = address_scheme(cleaned)) {
    parts.scheme = std::move(scheme->scheme);
    rest = scheme->rest;
  }
  // Without "//" there is no authority and all the text is path: "sftp:server" yields the path
  // "server" and an empty authority.
  std::string_view remainder = rest;
  if (rest.starts_with("//")) {
    std::string_view after = rest.substr(2);
    std::size_t end = after.find_first_of("/?#");
    if (end == std::string_view::npos) end = after.size();
    parts.authority = std::string(after.substr(0, end));
    remainder = after.substr(end);
  }
  if (auto refusal = check_brackets(parts.authority)) return std::unexpected(std::move(*refusal));

  // The fragment is cut off before the query is looked for, so a "?" behind the "#" belongs to the
  // fragment: "a#b?c" gives path "a", no query and fragment "b?c".
  std::size_t hash = remainder.find('#');
  std::string_view before_hash = remainder;
  if (hash != std::string_view::npos) {
    parts.fragment = std::string(remainder.substr(hash + 1));
    before_hash = remainder.substr(0, hash);
  }
  std::size_t question = before_hash.find('?');
  if (question != std::string_view::npos) {
    parts.query = std::string(before_hash.substr(question + 1));
    parts.path = std::string(before_hash.substr(0, question));
  } else {
    parts.path = std::string(before_hash);
  }
  if (auto refusal = check_non_ascii_authority(parts.authority))
    return std::unexpected(std::move(*refusal));
  return parts;
}

// Stricter than parse_address: the text must begin with a scheme and "//", so a plain path, "C:/x"
// or a text with a leading space gives nothing. The refusal sentence is dropped, as this serves
// callers that only need to know whether the text is an address.
std::optional<AddressParts> parse_location(std::string_view text) {
  auto scheme = address_scheme(text);
  if (!scheme || !scheme->rest.starts_with("//")) return std::nullopt;
  auto parts = parse_address(text);
  if (!parts) return std::nullopt;
  return std::move(*parts);
}

// Looks at the scheme alone, in either case, so an address that parse_address would refuse can
// still count as SMB.
bool is_smb_location(std::string_view text) {
  auto scheme = address_scheme(text);
  return scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb;
}

bool is_remote_location(std::string_view text) {
  auto scheme = address_scheme(text);
  if (!scheme) return false;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}

// Unlike the two tests above, this parses the whole text, so an address that is refused is not a
// device.
bool is_device_location(std::string_view text) {
  auto parts = parse_address(text);
  return parts && location_scheme_kind(parts->scheme) == SchemeKind::Device;
}

std::string strip_uri_credentials(std::string_view text) {
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::string(text);
  std::string_view scheme = text.substr(0, sep);
  const bool drop_user = scheme == "ftp" || scheme == "dav" || scheme == "sftp" || scheme == "ftps" ||
                         scheme == "davs";
  std::string_view rest = text.substr(sep + 3);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(scheme).append("://");
  // Other schemes keep their user name, but a password never stays in the text.
  if (drop_user) out.append(authority.substr(at + 1));
  else out.append(authority_without_password(authority));
  out.append(path);
  return out;
}

// Cuts at the last "@" and then at the first colon of the user part, so "me:p@w@host:22" gives
// "me@host:22" with the port kept. An empty user name loses its "@" as well: ":pw@host" gives
// "host".
std::string authority_without_password(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(authority);
  std::string_view user = authority.substr(0, at);
  if (std::size_t colon = user.find(':'); colon != std::string_view::npos) user = user.substr(0, colon);
  std::string out(user);
  if (!out.empty()) out.push_back('@');
  out.append(authority.substr(at + 1));
  return out;
}

// Aliases are folded into one scheme each, so "ssh" and "sftp" addresses of the same place get the
// same text. The scheme's kind is not tested here.
LocationResult canonical_server_address(std::string_view text) {
  auto parsed = parse_server_address(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  std::string scheme = parsed->scheme;
  if (scheme == "webdavs")
    scheme = "davs";
  else if (scheme == "webdav")
    scheme = "dav";
  else if (scheme == "ssh")
    scheme = "sftp";
  // Tests for content, so a bare "?" or "#" at the end passes and is missing from the result.
  if (!parsed->query.empty() || !parsed->fragment.empty())
    return std::unexpected(translate(kQuerySentence));

  std::string_view authority = parsed->authority;
  // The optional tells "no @ at all", which is allowed, from an empty name as in "@host", which is
  // refused.
  std::optional<std::string_view> user;
  std::string_view host_part = authority;
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    user = authority.substr(0, at);
    host_part = authority.substr(at + 1);
  }
  // The name is later written out unescaped, so characters that would change how the address
  // splits are refused here. A colon means a password was typed, and a second "@" is caught
  // because the cut was made at the last one.
  if (user &&
      (user->empty() || user->find_first_of("%:@") != std::string_view::npos ||
       contains_control_character(*user) || contains_whitespace(*user) || parsed->scheme == "nfs"))
    return std::unexpected(translate(kCredentialsSentence));
  auto decoded = percent_decode_address(parsed->path);
  if (!decoded) return std::unexpected(std::move(decoded.error()));

  // Carries the folded scheme, so the host and port are checked as "sftp" even when "ssh" was
  // typed.
  AddressParts host_parts{scheme, std::string(host_part), parsed->path, {}, {}};
  auto host = server_authority(host_parts,
                               translate("Enter a server name, for example sftp://server/folder."),
                               translate("Invalid port."));
  if (!host) return std::unexpected(std::move(host.error()));

  std::string out;
  out.reserve(text.size() + 8);
  out.append(scheme).append("://");
  if (user) out.append(*user).push_back('@');
  out.append(*host);
  // The path is cleaned in its decoded form and only then encoded again; cleaning the typed text
  // would miss separators or dots written as escapes.
  append_percent_encoded_path(out, rooted_clean_path(*decoded));
  return out;
}

}  // namespace tw
