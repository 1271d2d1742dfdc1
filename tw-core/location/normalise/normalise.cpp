/*
 * Turns typed or pasted text into one normal address, or a translated message.
 * normalise_location_text is the centre: it lets already normal file addresses through, rewrites
 * UNC paths as smb, then hands over by scheme, or to normalise_without_scheme for plain paths. The
 * scheme branches that rebuild a path here share the same steps: decode once, clean dot segments
 * and slashes, encode again. One byte table serves both the encoder and the quick check for normal
 * addresses, so the two agree on what must be escaped.
 */
#include "tw-core/location/normalise/normalise.hpp"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cerrno>
#include <climits>
#include <string>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

using namespace location_detail;

namespace {

constexpr std::string_view kQuerySentence =
    "In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path.";
constexpr std::string_view kCredentialsSentence =
    "Do not put a username or password in the address. Use the Tidewell sign-in dialog.";

std::unexpected<std::string> refuse(std::string_view sentence) {
  return std::unexpected(translate(sentence));
}

// Marks the bytes that stay unescaped in a path: ASCII letters and digits, "-", ".", "_", "~" and
// the slash. Changing this set changes every normal address, and which ones the quick check
// accepts.
constexpr std::array<bool, 256> make_path_bytes() {
  std::array<bool, 256> keep{};
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    keep[static_cast<std::size_t>(c)] =
        c < 0x80 && (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '/' || ch == '-' ||
                     ch == '.' || ch == '_' || ch == '~');
  }
  return keep;
}
constexpr std::array<bool, 256> kPathBytes = make_path_bytes();

// What a byte of an address path is to the normal-form check: kept as it is, a slash, an
// escape's start, or refused. One table look per byte keeps long lists of addresses cheap.
enum class PathByte : std::uint8_t { Refused, Kept, Slash, Escape };
constexpr std::array<PathByte, 256> make_path_byte_kinds() {
  std::array<PathByte, 256> kinds{};
  for (std::size_t c = 0; c < 256; ++c) kinds[c] = kPathBytes[c] ? PathByte::Kept : PathByte::Refused;
  // Set after the loop, because the table above counts the slash as kept and the percent sign as
  // refused. The check needs to see both on their own to find segment ends and escapes.
  kinds['/'] = PathByte::Slash;
  kinds['%'] = PathByte::Escape;
  return kinds;
}
constexpr std::array<PathByte, 256> kPathByteKinds = make_path_byte_kinds();

// One code point at text[i]; len set to its byte count (1 for an invalid byte, reported as -1).
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& len) noexcept {
  auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
  // GLib reports an invalid sequence as -1 and one cut short as -2. Both become one bad byte here,
  // so that callers can step on and still reach the end.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    len = 1;
    return static_cast<char32_t>(-1);
  }
  len = static_cast<std::size_t>(g_utf8_skip[b]);
  return c;
}

std::string_view trim_whitespace(std::string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len = 1;
    char32_t c = code_point_at(text, start, len);
    if (!is_address_whitespace(c)) break;
    start += len;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Steps back over continuation bytes to the start of the last code point. For U+3000, bytes E3
    // 80 80, begin lands on E3.
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    std::size_t len = 1;
    char32_t c = code_point_at(text, begin, len);
    // The decoded length must reach exactly to end; otherwise the tail is broken UTF-8 and
    // trimming stops there.
    if (begin + len != end || !is_address_whitespace(c)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

}  // namespace

// Takes a plain, unescaped path. A relative one is resolved against the process's current folder,
// not against home.
LocationResult file_address_of_path(std::string_view path) {
  std::string clean = clean_path(path);
  if (!clean.starts_with('/')) {
    std::array<char, PATH_MAX> buffer{};
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
      // Saved at once, since translating and formatting the message may overwrite errno.
      int error = errno;
      return std::unexpected(translate_format("Could not resolve the current folder: {error}",
                                              {{"error", g_strerror(error)}}));
    }
    // Cleaned a second time because the join can bring in new parent steps: "/home/ann" and
    // "../bob" give "/home/bob".
    clean = clean_path(join_relative_path(buffer.data(), clean));
  }
  std::string out;
  out.reserve(clean.size() + 16);
  out.append("file://");
  append_percent_encoded_path(out, clean);
  return out;
}

namespace {

LocationResult normalise_file_url(std::string_view authority, std::string_view decoded_path) {
  if (!authority.empty() && !ascii_iequals(authority, "localhost"))
    return refuse("For network folders, use smb://server/share rather than file://server/…");
  if (decoded_path.empty() || decoded_path.front() != '/')
    return refuse("A file URL must contain an absolute path.");
  std::string out = "file://";
  append_percent_encoded_path(out, clean_path(decoded_path));
  return out;
}

LocationResult normalise_smb_address(const AddressParts& parts, std::string_view decoded_path) {
  auto authority = server_authority(
      parts, translate("Enter an SMB server name, for example smb://nas/Projects."),
      translate("Invalid SMB port."));
  if (!authority) return authority;
  std::string path(decoded_path);
  // Works on the decoded path, so an escaped backslash, "%5C", becomes a separator as well.
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string out = "smb://";
  out.append(*authority);
  append_percent_encoded_path(out, rooted_clean_path(path));
  return out;
}

// At most 512 characters. Brackets are either absent or one pair around the whole identifier:
// "[usb:1]" passes, "[a][b]" does not.
bool valid_device_identifier(std::string_view id) {
  if (g_utf8_strlen(id.data(), static_cast<gssize>(id.size())) > 512) return false;
  if (id.find_first_of("%@") != std::string_view::npos) return false;
  if (contains_whitespace(id) || contains_control_character(id)) return false;
  std::size_t first = id.find_first_of("[]");
  if (first == std::string_view::npos) return true;
  if (id.size() < 2 || id.front() != '[' || id.back() != ']') return false;
  return id.substr(1, id.size() - 2).find_first_of("[]") == std::string_view::npos;
}

LocationResult normalise_device_address(std::string_view text, std::string_view scheme) {
  auto split = split_address(text);
  if (!split || !ascii_iequals(split->scheme, scheme))
    return refuse("A connected-device address must include a device identifier and path.");
  if (!valid_device_identifier(split->authority))
    return refuse("Invalid connected-device identifier.");
  auto decoded = percent_decode_address(split->path);
  if (!decoded) return decoded;
  std::string out(scheme);
  // The identifier is written back as it was split off; only the path is decoded, cleaned and
  // encoded again.
  out.append("://").append(split->authority);
  append_percent_encoded_path(out, rooted_clean_path(*decoded));
  return out;
}

// With ":" refused in both parts, neither a password nor a port can be part of a drive's account.
bool valid_account_part(std::string_view part) {
  return !part.empty() && part.find_first_of("%:@[]") == std::string_view::npos &&
         !contains_whitespace(part) && !contains_control_character(part);
}

LocationResult normalise_cloud_address(std::string_view text) {
  auto parsed = parse_server_address(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!parsed->query.empty() || !parsed->fragment.empty()) return refuse(kQuerySentence);
  std::string_view authority = parsed->authority;
  // Splits at the first "@". A second one would fall into the right-hand part, where
  // valid_account_part refuses it, so exactly one is allowed.
  std::size_t at = authority.find('@');
  if (at == std::string_view::npos || !valid_account_part(authority.substr(0, at)) ||
      !valid_account_part(authority.substr(at + 1)))
    return refuse("Enter the account of the drive, for example google-drive://ann@gmail.com/.");
  auto decoded = percent_decode_address(parsed->path);
  if (!decoded) return decoded;
  std::string out = parsed->scheme;
  out.append("://").append(authority);
  append_percent_encoded_path(out, rooted_clean_path(*decoded));
  return out;
}

bool is_remote_base(std::string_view base) {
  auto parts = parse_address(base);
  if (!parts) return false;
  SchemeKind kind = location_scheme_kind(parts->scheme);
  // "admin" is named apart because its scheme kind is Other, like that of unknown schemes.
  return kind == SchemeKind::Smb || kind == SchemeKind::Device || kind == SchemeKind::Server ||
         kind == SchemeKind::Cloud || parts->scheme == "admin";
}

LocationResult normalise_without_scheme(std::string_view text, std::optional<std::string_view> base,
                                        std::string_view home) {
  // Owns the expanded text that the view text is pointed at below, so it has to live until the
  // function returns.
  std::string expanded;
  if (text == "~") {
    expanded = make_valid_utf8(home);
    text = expanded;
  } else if (text.starts_with("~/")) {
    std::string_view rest = text.substr(2);
    // "~//etc" leaves "/etc" after the tilde, which is taken as an absolute path and not joined to
    // home.
    if (rest.starts_with('/')) {
      expanded = std::string(rest);
    } else {
      expanded = std::string(home);
      if (!home.ends_with('/')) expanded.push_back('/');
      expanded.append(rest);
    }
    expanded = make_valid_utf8(expanded);
    text = expanded;
  }
  if (text.starts_with('/')) return file_address_of_path(text);

  std::string base_folder;
  // The text is a plain name or path here, so it is encoded before joining: "a?b" becomes "a%3Fb"
  // and cannot turn into a query. Slashes and dots stay, so "../x" still climbs when the joined
  // address is normalised. No base is passed on.
  if (base && is_remote_base(*base)) {
    std::string_view b = *base;
    while (b.ends_with('/')) b.remove_suffix(1);
    std::string joined(b);
    joined.push_back('/');
    append_percent_encoded_path(joined, text);
    return normalise_location_text(joined, std::nullopt, home);
  }
  if (base && base->starts_with("file:")) {
    auto parsed = parse_server_address(*base);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    // Decoded before joining because file_address_of_path encodes the whole result; a "%20" left
    // in the base would come out as "%2520".
    base_folder = percent_decode_owned(parsed->path);
  } else {
    // Reached with no base, or with one that is neither remote nor a file URL.
    base_folder = std::string(home);
  }
  return file_address_of_path(join_relative_path(base_folder, text));
}

}  // namespace

// Wider than ASCII: it takes in 0x1C to 0x1F, the no-break space and the Unicode spaces, but not
// the zero-width space U+200B. The -1 of an invalid byte falls outside all the ranges.
bool is_address_whitespace(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool contains_whitespace(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    if (is_address_whitespace(code_point_at(text, i, len))) return true;
    i += len;
  }
  return false;
}

// Bytes of multi-byte UTF-8 sequences are 0x80 or above, so they never match and no decoding is
// needed.
bool contains_control_character(std::string_view text) noexcept {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

namespace {

// "%XX" as the encoder writes it: upper-case hex of a printable ASCII byte that is not kept
// as it is. Other bytes (controls, UTF-8 sequences) take the full check.
bool is_normal_escape(std::string_view text) noexcept {
  // Lower-case hex is refused because the encoder writes upper case; "%3f" therefore takes the
  // full path and comes out as "%3F".
  const auto hex = [](char c) { return is_ascii_digit(c) || (c >= 'A' && c <= 'F'); };
  if (text.size() < 3 || !hex(text[1]) || !hex(text[2])) return false;
  const auto value = [](char c) { return is_ascii_digit(c) ? c - '0' : c - 'A' + 10; };
  const auto byte = static_cast<unsigned char>(value(text[1]) * 16 + value(text[2]));
  // "%20" passes. "%41" is "A" and "%2F" is a slash, both bytes the encoder leaves bare, so an
  // address holding them is not normal.
  return byte >= 0x20 && byte < 0x7F && !kPathBytes[byte];
}

}  // namespace

// May say no to an address that is normal, such as one with UTF-8 escapes, which only costs the
// caller the full check. A yes has to be exact, because callers then use the text unchanged.
bool is_normal_file_address(std::string_view text) noexcept {
  if (!text.starts_with("file:///")) return false;
  const std::string_view path = text.substr(7);
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  // Each segment after a slash: not empty, not "." or "..", and only bytes that stay.
  for (std::size_t slash = 0; slash < path.size();) {
    const std::size_t start = slash + 1;
    std::size_t end = start;
    while (end < path.size()) {
      const PathByte kind = kPathByteKinds[static_cast<unsigned char>(path[end])];
      if (kind == PathByte::Kept) {
        ++end;
        continue;
      }
      if (kind == PathByte::Slash) break;
      if (kind == PathByte::Refused || !is_normal_escape(path.substr(end))) return false;
      // Steps over the percent sign and its two digits, which is_normal_escape has just found to
      // be there.
      end += 3;
    }
    const std::size_t length = end - start;
    // Only the exact segments "." and ".." are refused; ".config" and "..." pass.
    if (length == 0 || (path[start] == '.' && (length == 1 || (length == 2 && path[start + 1] == '.')))) return false;
    slash = end;
  }
  return true;
}

bool NormalFileAddresses::check(std::string_view address) {
  // A normal address's folder part ends in a slash, and a plain name adds no empty, "." or
  // ".." segment and nothing to escape.
  if (!folder_.empty() && address.size() > folder_.size() && address.starts_with(folder_) &&
      is_plain_child_name(address.substr(folder_.size())))
    return true;
  if (!is_normal_file_address(address)) return false;
  folder_.assign(address.substr(0, address.rfind('/') + 1));
  return true;
}

bool is_address_path_byte(unsigned char byte) noexcept {
  return kPathBytes[byte];
}

bool are_address_path_bytes(std::string_view text) noexcept {
  for (char c : text)
    if (!kPathBytes[static_cast<unsigned char>(c)]) return false;
  return true;
}

bool is_plain_child_name(std::string_view name) noexcept {
  // The slash needs its own test because the byte table counts it as a path byte.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         are_address_path_bytes(name);
}

// Works on the text alone and does not look at the disk. "/a/./b/../c" gives "/a/c", and a
// trailing slash is dropped. Exactly two leading slashes are kept as two, while three or more
// become one.
std::string clean_path(std::string_view text) {
  std::size_t root_len = 0;
  if (text.starts_with("//") && (text.size() == 2 || text[2] != '/'))
    root_len = 2;
  else if (text.starts_with('/'))
    root_len = 1;
  bool rooted = root_len > 0;

  std::string out;
  out.reserve(text.size());
  out.append(root_len, '/');
  std::size_t count = 0;  // segments in out
  std::size_t kept = 0;   // leading ".." kept in a relative path
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t slash = text.find('/', i);
    if (slash == std::string_view::npos) slash = text.size();
    std::string_view segment = text.substr(i, slash - i);
    i = slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // Only a real segment can be taken back, not a leading ".." that was kept. In "../a/../..",
      // the first ".." is kept, "a" is undone and the last ".." is added, giving "../..".
      if (count > kept) {
        // The first segment has no separator before it apart from the root, so the text is cut
        // back to root_len. Cutting at the last slash would lose the root of "/a".
        if (count == 1)
          out.resize(root_len);
        else
          out.resize(out.rfind('/'));
        --count;
        continue;
      }
      // There is nothing above the root, so "/../a" becomes "/a".
      if (rooted) continue;
      ++kept;
    }
    if (count > 0) out.push_back('/');
    out.append(segment);
    ++count;
  }
  // A relative path that cancels out, such as "a/..", still has to name a folder.
  if (out.empty()) out = ".";
  return out;
}

// Removes all leading slashes first, so clean_path cannot keep a double one: "//docs" gives
// "/docs", and empty text gives "/".
std::string rooted_clean_path(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  std::string rooted;
  rooted.reserve(text.size() + 1);
  rooted.push_back('/');
  rooted.append(text);
  return clean_path(rooted);
}

// Encodes byte by byte, so names that are not valid UTF-8 survive. The text must be decoded
// already, because a "%" in it is written as "%25".
void append_percent_encoded_path(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.reserve(out.size() + text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (kPathBytes[b]) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
}

std::string percent_encode_path(std::string_view text) {
  std::string out;
  append_percent_encoded_path(out, text);
  return out;
}

// Checks run on the decoded bytes, since "%0A" or "%FF" looks harmless while still escaped.
LocationResult percent_decode_address(std::string_view text) {
  std::string decoded = percent_decode_bytes(text);
  if (!is_valid_utf8(decoded))
    return refuse("Percent-encoded text in the address must be valid UTF-8.");
  if (contains_control_character(decoded))
    return refuse("Encoded control characters are not allowed.");
  return decoded;
}

LocationResult server_authority(const AddressParts& parts, std::string_view no_server_sentence,
                                std::string_view bad_port_sentence) {
  if (parts.authority.find('%') != std::string::npos || contains_control_character(parts.authority))
    return refuse("Use an unescaped server name without credentials or control characters.");
  auto host = authority_host(parts);
  if (!host || contains_whitespace(*host)) return std::unexpected(std::string(no_server_sentence));
  auto port = parse_smb_port(parts);
  if (!port) return std::unexpected(std::string(bad_port_sentence));
  std::string out;
  // A colon in the host means an IPv6 address, which needs its brackets back so that a port can
  // follow: "::1" with port 1445 gives "[::1]:1445".
  if (host->find(':') != std::string::npos) {
    out.push_back('[');
    out.append(*host);
    out.push_back(']');
  } else {
    out = std::move(*host);
  }
  // The outer value says the port was readable, the inner one whether there is a port at all;
  // without one no colon is written.
  if (*port) out.append(":").append(std::to_string(**port));
  return out;
}

// An absolute text replaces the base, and so does any text when the base is empty. Empty text
// gives the base with a slash at its end. Dot segments are left for clean_path.
std::string join_relative_path(std::string_view base, std::string_view text) {
  if (base.empty() && text.empty()) return {};
  if ((!text.empty() && text.starts_with('/')) || (!text.empty() && base.empty()))
    return std::string(text);
  std::string out(base);
  if (!base.ends_with('/')) out.push_back('/');
  out.append(text);
  return out;
}

LocationResult normalise_location(std::string_view text) {
  const char* home = g_get_home_dir();
  return normalise_location_text(text, std::nullopt, home ? home : "");
}

LocationResult normalise_location_text(std::string_view text, std::optional<std::string_view> base,
                                       std::string_view home) {
  // Reading a large session checks tens of thousands of addresses, nearly all already normal.
  if (is_normal_file_address(text)) return std::string(text);
  std::string_view t = trim_whitespace(text);
  if (t.empty()) return refuse("Enter a local folder path or an SMB address.");
  if (contains_control_character(t))
    return refuse("Control characters are not allowed in an address.");

  // Declared outside the block because t goes on viewing it after the rewrite.
  std::string unc;
  if (t.size() >= 2 && ((t[0] == '\\' && t[1] == '\\') || (t[0] == '/' && t[1] == '/'))) {
    std::string copy(t);
    for (char& c : copy)
      if (c == '\\') c = '/';
    std::string_view rest = copy;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    std::size_t slash = rest.find('/');
    std::string_view server = rest.substr(0, slash);
    if (server.empty() || server.find_first_of("@:") != std::string_view::npos ||
        contains_control_character(server))
      return refuse("Use a server name without credentials, for example \\\\nas\\share.");
    std::string_view remainder =
        slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    unc.append("smb://").append(server).append("/").append(remainder);
    t = unc;
  }
  // Placed before the scheme test, so that the "C:" of "C:/x" never gets there.
  if (t.size() >= 3 && is_ascii_alpha(t[0]) && t[1] == ':' && (t[2] == '\\' || t[2] == '/'))
    return refuse("Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share.");

  auto scheme = address_scheme(t);
  if (!scheme) return normalise_without_scheme(t, base, home);

  // These three kinds leave early because their authority has rules of its own; a drive's account,
  // for one, needs the "@" that is refused further down.
  switch (location_scheme_kind(scheme->scheme)) {
    case SchemeKind::Device:
      return normalise_device_address(t, scheme->scheme);
    case SchemeKind::Server:
      return canonical_server_address(t);
    case SchemeKind::Cloud:
      return normalise_cloud_address(t);
    case SchemeKind::Local:
    case SchemeKind::Smb:
    case SchemeKind::Other:
      break;
  }
  auto parts = parse_server_address(t);
  if (!parts) return std::unexpected(std::move(parts.error()));
  SchemeKind kind = location_scheme_kind(parts->scheme);
  bool admin = parts->scheme == "admin";
  if (kind == SchemeKind::Other && !admin)
    return refuse(
        "Only local paths, smb:// locations and connected devices are supported in this build.");
  if (parts->authority.find('@') != std::string::npos) return refuse(kCredentialsSentence);
  if (!parts->query.empty() || !parts->fragment.empty()) return refuse(kQuerySentence);
  // Decoded only after the parser has split off query and fragment, so an escaped "%3F" stays part
  // of a name.
  auto decoded = percent_decode_address(parts->path);
  if (!decoded) return decoded;
  if (admin) {
    if (!parts->authority.empty())
      return refuse("Administrator access accepts only local paths without a host or credentials.");
    auto file = normalise_file_url({}, *decoded);
    if (!file) return file;
    return "admin:" + file->substr(5);
  }
  if (kind == SchemeKind::Smb) return normalise_smb_address(*parts, *decoded);
  return normalise_file_url(parts->authority, *decoded);
}

}  // namespace tw
