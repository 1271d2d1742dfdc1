/*
 * Normalises the addresses of items that already exist and decides whether a file operation may
 * act on them. The strict normaliser runs first; when it refuses, a second path rebuilds the
 * address from the item's decoded bytes, but only if invalid UTF-8 or control characters are
 * present. operable_location_error builds on that result and turns away roots by counting path
 * segments. The sandbox check at the end stands apart and works on plain local paths.
 */
#include "tw-core/location/item.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"

namespace tw {

using namespace location_detail;

namespace {

// Repeated and trailing slashes do not count: "/share//docs/" gives 2 and "/" gives 0.
std::size_t non_empty_segments(std::string_view path) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > i) ++count;
    i = slash + 1;
  }
  return count;
}

// The item's own bytes, when only their encoding makes the strict normaliser refuse them.
std::optional<std::string> raw_item_location(std::string_view text) {
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view scheme = text.substr(0, sep);
  std::string_view after = text.substr(sep + 3);
  std::size_t slash = after.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = after.substr(0, slash);
  std::string_view raw_path = after.substr(slash);
  // A bare "#" or "?" would start a fragment or query, so it is not taken as part of a name.
  if (raw_path.find_first_of("#?") != std::string_view::npos) return std::nullopt;
  // Must be tested before decoding, since "%2F" would turn into a slash and split one name into
  // two.
  if (ascii_lowered(raw_path).find("%2f") != std::string::npos) return std::nullopt;
  std::string bytes = percent_decode_bytes(raw_path);
  if (bytes.find('\0') != std::string::npos) return std::nullopt;
  // raw_path starts at the slash found above, so the first decoded byte is "/" and can be dropped.
  std::string_view rest = std::string_view(bytes).substr(1);
  std::size_t i = 0;
  while (true) {
    std::size_t next = rest.find('/', i);
    std::string_view segment =
        rest.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
    // Nothing is cleaned up on this path, so a root, a trailing or double slash and dot segments
    // are refused instead.
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (next == std::string_view::npos) break;
    i = next + 1;
  }
  // With valid UTF-8 and no control characters, the strict refusal had some other cause and has to
  // stand.
  if (is_valid_utf8(bytes) && !contains_control_character(bytes)) return std::nullopt;
  // The strict SMB path turns "\" into "/", so keeping it here as part of a name would give a
  // second meaning to the same text.
  if (ascii_iequals(scheme, "smb") && bytes.find('\\') != std::string::npos) return std::nullopt;
  std::string root_text(scheme);
  root_text.append("://").append(authority).push_back('/');
  auto root = normalise_location(root_text);
  if (!root || !root->ends_with('/')) return std::nullopt;
  std::string out = root->substr(0, root->size() - 1);
  append_percent_encoded_path(out, bytes);
  return out;
}

// The byte after the folder must be a slash, so "/usr" holds "/usr/bin" but not "/usrlocal".
bool lies_in(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

LocationResult normalise_item_location(std::string_view text) {
  auto strict = normalise_location(text);
  if (strict) return strict;
  if (auto raw = raw_item_location(text)) return std::move(*raw);
  // When the second path fails too, the caller gets the strict normaliser's message.
  return strict;
}

// Despite its name, success returns the normal address; the error side holds the message.
LocationResult operable_location_error(std::string_view text) {
  // A local item in its normal form needs nothing more; large pastes check a hundred thousand.
  if (is_normal_file_address(text)) return std::string(text);
  auto normal = normalise_item_location(text);
  if (!normal) return normal;
  if (is_normal_file_address(*normal)) return normal;
  auto parts = parse_address(*normal);
  if (!parts) return std::unexpected(std::move(parts.error()));
  std::size_t segments = non_empty_segments(parts->path);
  switch (location_scheme_kind(parts->scheme)) {
    case SchemeKind::Smb:
      if (segments < 2)
        return std::unexpected(translate(
            "Open the network share first, then select files or folders inside it. The share "
            "itself cannot be renamed, moved, copied or trashed here."));
      break;
    case SchemeKind::Server:
      if (segments == 0)
        return std::unexpected(translate(
            "Open a folder on the server first, then select files or folders inside it. The "
            "server itself cannot be renamed, moved, copied or trashed here."));
      break;
    case SchemeKind::Cloud:
      if (segments == 0)
        return std::unexpected(translate(
            "Open a folder on the drive first, then select files or folders inside it. The drive "
            "itself cannot be renamed, moved, copied or trashed here."));
      break;
    case SchemeKind::Device:
      if (segments == 0)
        return std::unexpected(translate(
            "Open the device storage first, then select files or folders inside it. The device "
            "itself cannot be moved or copied."));
      break;
    case SchemeKind::Local:
    case SchemeKind::Other:
      break;
  }
  return normal;
}

bool is_host_visible_path(bool sandboxed, std::string_view path) {
  if (!sandboxed) return true;
  // Cleaned first so that "/home/../usr/bin" is seen as "/usr/bin".
  std::string clean = clean_path(path);
  if (clean.starts_with("//")) clean.erase(0, 1);  // the kernel reads // as /
  for (std::string_view folder : {"/app", "/usr", "/etc", "/lib", "/lib64", "/bin", "/sbin"})
    if (lies_in(clean, folder)) return false;
  return true;
}

}  // namespace tw
