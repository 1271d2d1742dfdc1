/*
 * Translates paths below the GVfs FUSE folder back into network addresses. The first component
 * below that folder names a mount as a type and key=value pairs, from which scheme, host, port and
 * leading path segments are taken; the remaining components follow as encoded segments.
 * fuse_path_to_uri is the strict form, which checks the folder on disk and normalises its result.
 * dialog_fuse_path_to_uri works on the text alone and reports a refused mount apart from a path
 * that isn't in the folder. The last two functions apply the strict form to file locations and to
 * whole lists.
 */
#include "tw-core/network/fuse_paths.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tw-core/i18n/plural.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

// Path components, without empty and "." ones.
std::vector<std::string_view> components(std::string_view path) {
  // The views point into the given path, which has to outlive them. A ".." is kept, so callers
  // have to deal with it.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view piece = path.substr(i, slash - i);
    if (!piece.empty() && piece != ".") out.push_back(piece);
    i = slash + 1;
  }
  return out;
}

// The components below the FUSE folder, or none when the path is not below it.
std::optional<std::vector<std::string_view>> below(std::string_view path, std::string_view fuse_folder) {
  if (!path.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> inside = components(path);
  std::vector<std::string_view> root = components(fuse_folder);
  // Comparing whole components keeps "/run/user/1000/gvfs-old" from counting as below
  // "/run/user/1000/gvfs". The folder itself gives an empty list, not none.
  if (inside.size() < root.size() || !std::equal(root.begin(), root.end(), inside.begin())) return std::nullopt;
  return std::vector<std::string_view>(inside.begin() + static_cast<std::ptrdiff_t>(root.size()), inside.end());
}

bool valid_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string encode(std::string_view segment) {
  std::string text(segment);
  // With no reserved characters allowed, a slash inside a segment is escaped too, and so are bytes
  // outside ASCII: "a b/é" becomes "a%20b%2F%C3%A9".
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

// Expects the bare address: "::1" is recognised, "[::1]" is not.
bool is_ipv6(const std::string& host) {
  GInetAddress* address = g_inet_address_new_from_string(host.c_str());
  if (address == nullptr) return false;
  bool six = g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6;
  g_object_unref(address);
  return six;
}

// Walks by whole characters, so the text has to be valid UTF-8.
bool forbidden_in_name(std::string_view text) {
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
    gunichar c = g_utf8_get_char(at);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    // These characters would be read as delimiters of the address. The test for ASCII comes first
    // because the cast keeps only the low byte: U+0140 would otherwise pass for "@" (0x40).
    if (c < 0x80 && std::string_view(" #%/:?@[\\]").find(static_cast<char>(c)) != std::string_view::npos) return true;
    std::string_view one(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
    if (trim_white_space(one).empty()) return true;
  }
  return false;
}

// Makes a key with an empty value count as a missing key.
std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

void split_segments(std::string_view value, std::vector<std::string>& out) {
  // A prefix "/remote.php/dav" becomes two segments, so its slashes stay separators when each
  // segment is encoded.
  for (std::string_view piece : components(value)) out.emplace_back(piece);
}

}  // namespace

std::string gvfs_fuse_folder() {
  gchar* folder = g_build_filename(g_get_user_runtime_dir(), "gvfs", nullptr);
  std::string out = folder;
  g_free(folder);
  return out;
}

std::optional<std::string> fuse_path_to_uri(std::string_view path, std::string_view fuse_folder) {
  auto rest = below(path, fuse_folder);
  if (!rest || rest->empty()) return std::nullopt;
  for (std::string_view component : *rest)
    if (component == ".." || !valid_utf8(component)) return std::nullopt;
  // A folder someone else made, or a link, must not speak for the user's mounts.
  struct stat status{};
  const std::string folder(fuse_folder);
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) return std::nullopt;

  std::string_view mount = rest->front();
  std::size_t colon = mount.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view type = mount.substr(0, colon);
  std::string_view pairs = mount.substr(colon + 1);
  std::optional<std::string> port = non_empty(share_key_value(pairs, "port"));
  std::optional<std::string> user = non_empty(share_key_value(pairs, "user"));
  std::string scheme(type);
  std::optional<std::string> host;
  std::vector<std::string> segments;
  bool uses_user = false;
  if (type == "ftp" || type == "sftp" || type == "ftps") {
    host = share_key_value(pairs, "host");
    uses_user = true;
  } else if (type == "dav") {
    // The mount type is "dav" with or without encryption, so the ssl key picks the scheme.
    scheme = share_key_value(pairs, "ssl") == "true" ? "davs" : "dav";
    host = share_key_value(pairs, "host");
    if (auto prefix = non_empty(share_key_value(pairs, "prefix"))) split_segments(*prefix, segments);
    uses_user = true;
  } else if (type == "afc") {
    host = share_key_value(pairs, "host");
  } else if (type == "mtp" || type == "gphoto2") {
    host = share_key_value(pairs, "host");
    port.reset();
  } else if (type == "smb-share") {
    scheme = "smb";
    // 445 is the standard SMB port; without it the address matches one written with no port.
    if (port == "445") port.reset();
    host = share_key_value(pairs, "server");
    auto share = non_empty(share_key_value(pairs, "share"));
    // A share is required here, while the dialog form accepts a mount without one.
    if (!share) return std::nullopt;
    split_segments(*share, segments);
  } else {
    return std::nullopt;
  }
  if (!host || host->empty()) return std::nullopt;
  // Only the FTP family, SFTP and WebDAV keep a user; for an SMB share it is dropped.
  if (!uses_user) user.reset();

  std::string host_text;
  // An IPv6 address needs brackets, or its colons would be read as the start of a port: "fe80::1"
  // becomes "[fe80::1]". Any other host with a forbidden character is refused, not escaped.
  if (is_ipv6(*host)) host_text = "[" + *host + "]";
  else if (type != "smb-share" && host->starts_with('[') && host->ends_with(']')) host_text = *host;
  else if (forbidden_in_name(*host)) return std::nullopt;
  else host_text = *host;
  std::string user_text;
  if (user) {
    if (forbidden_in_name(*user)) return std::nullopt;
    user_text = *user + "@";
  }
  std::string location = scheme + "://" + user_text + host_text;
  if (port) {
    if (port->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    location += ":" + *port;
  }
  // Starts at 1 because component 0 is the mount. The share or prefix is already in the list and
  // so comes first.
  for (std::size_t i = 1; i < rest->size(); ++i) segments.emplace_back((*rest)[i]);
  for (const std::string& segment : segments) location += "/" + encode(segment);
  if (std::ranges::count(location, '/') == 2) location += "/";

  auto normalised = normalise_location(location);
  if (!normalised || normalised->empty() || normalised->starts_with("file:")) return std::nullopt;
  return *normalised;
}

// Unlike fuse_path_to_uri it leaves out the user, keeps port 445, escapes unusual host characters
// instead of refusing them, and doesn't normalise the result.
FuseMapping dialog_fuse_path_to_uri(std::string_view path, std::string_view fuse_folder) {
  auto rest = below(path, fuse_folder);
  // A path outside the folder, or the folder itself, gives the default mapping and not a refusal.
  if (!rest || rest->empty()) return {};
  const FuseMapping refused{FuseMapping::Kind::Refused, {}};
  std::string_view mount = rest->front();
  std::size_t colon = mount.find(':');
  if (!valid_utf8(mount) || colon == std::string_view::npos) return refused;
  std::string_view type = mount.substr(0, colon);
  std::string_view pairs = mount.substr(colon + 1);
  std::string scheme(type);
  std::optional<std::string> host;
  std::vector<std::string> segments;
  if (type == "smb-share") {
    scheme = "smb";
    host = share_key_value(pairs, "server");
    if (auto share = share_key_value(pairs, "share")) segments.push_back(*share);
  } else if (type == "dav" || type == "davs") {
    if (type == "dav") scheme = share_key_value(pairs, "ssl") == "true" ? "davs" : "dav";
    host = share_key_value(pairs, "host");
    if (auto prefix = share_key_value(pairs, "prefix")) split_segments(*prefix, segments);
  } else if (type == "ftp" || type == "sftp" || type == "ftps") {
    host = share_key_value(pairs, "host");
    if (auto volume = share_key_value(pairs, "volume")) segments.push_back(*volume);
  } else {
    return refused;
  }
  if (!host || host->empty()) return refused;
  std::string_view bare = *host;
  // Brackets are taken off for the test below, so "::1" and "[::1]" both end up as "[::1]".
  if (bare.size() >= 2 && bare.starts_with('[') && bare.ends_with(']')) bare = bare.substr(1, bare.size() - 2);
  std::string host_text;
  if (bare.find(':') != std::string_view::npos &&
      bare.find_first_not_of("0123456789abcdefABCDEF.:") == std::string_view::npos)
    host_text = "[" + std::string(bare) + "]";
  else host_text = encode(*host);
  std::string location = scheme + "://" + host_text;
  if (auto port = share_key_value(pairs, "port")) location += ":" + *port;
  for (std::size_t i = 1; i < rest->size(); ++i) {
    if (!valid_utf8((*rest)[i])) return refused;
    segments.emplace_back((*rest)[i]);
  }
  for (const std::string& segment : segments) {
    // An empty share or volume would put a double slash into the address.
    if (segment.empty()) return refused;
    location += "/" + encode(segment);
  }
  return {FuseMapping::Kind::Uri, location};
}

std::string network_location_of_fuse_path(const std::string& location) {
  if (!location.starts_with("file://")) return location;
  GFile* file = g_file_new_for_uri(location.c_str());
  gchar* path = g_file_get_path(file);
  g_object_unref(file);
  // A location without a local path is returned unchanged, as is one that doesn't map to a mount.
  if (path == nullptr) return location;
  std::optional<std::string> mapped = fuse_path_to_uri(path, gvfs_fuse_folder());
  g_free(path);
  return mapped.value_or(location);
}

// The first text that can't be normalised ends the whole list with its error. Empty results are
// skipped, so the output can be shorter than the input and indexes need not match.
std::expected<std::vector<std::string>, std::string> normalise_locations(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& text : texts) {
    auto normalised = normalise_location(text);
    if (!normalised) return std::unexpected(normalised.error());
    if (normalised->empty()) continue;
    out.push_back(network_location_of_fuse_path(*normalised));
  }
  return out;
}

}  // namespace tw
