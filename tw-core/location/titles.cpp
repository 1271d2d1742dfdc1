/*
 * Turns addresses into the texts shown for them and answers questions about where they lie, such
 * as their parent or whether they are on a network. The long and the short title try the cases in
 * the same order: pages that are not folders, places in a zip, typed locations, then addresses
 * split into scheme, authority and path. The long title of a place in a zip is built on the title
 * of its archive. Where an address does not parse or its path does not decode, both give it back
 * as written. Names of drives and servers come from the caller's Environment, which is only read.
 */
#include "tw-core/location/titles.hpp"

#include <glib.h>

#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/cloud_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

using location_detail::non_empty_pieces;

std::string_view trim_slashes(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Takes off one slash at most, so "/" becomes empty; callers that need the root kept test for it
// first. The result is a view into the argument and must not outlive it.
std::string_view without_trailing_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

SchemeKind kind_of_address(std::string_view address) {
  auto scheme = address_scheme(address);
  return scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Other;
}

// Title for an address whose path has no names left. A server listed in the environment gets its
// display name; otherwise the part after the last "@" is shown, so "user@host" gives "host". Cloud
// authorities are kept whole, and an empty authority means the local disk.
std::string root_title(const Environment& env, std::string_view address,
                       const AddressParts& parts) {
  SchemeKind kind = location_scheme_kind(parts.scheme);
  if (kind == SchemeKind::Smb) {
    if (auto key = server_key(address)) {
      for (const auto& server : env.server_names)
        if (server.server_key == *key) return server.display_name;
    }
  }
  if (kind == SchemeKind::Device) return device_title(env, address);
  if (kind == SchemeKind::Cloud) return parts.authority;
  std::string_view authority = parts.authority;
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    return std::string(authority.substr(at + 1));
  if (!authority.empty()) return std::string(authority);
  return translate("Local Disk");
}

}  // namespace

// The scheme is lower-cased but the authority keeps its case, so two spellings of the scheme give
// the same root while a different case in the authority does not. Addresses of another scheme kind
// give nothing.
std::optional<std::string> device_root_address(std::string_view address) {
  auto split = split_address(address);
  if (!split) return std::nullopt;
  std::string scheme = location_detail::ascii_lowered(split->scheme);
  if (location_scheme_kind(scheme) != SchemeKind::Device) return std::nullopt;
  return scheme + "://" + std::string(split->authority) + "/";
}

std::string device_title(const Environment& env, std::string_view address) {
  auto root = device_root_address(address);
  if (root) {
    for (const auto& drive : env.drives) {
      // Both sides go through device_root_address, so a drive's own path or scheme case does not
      // matter. An entry that is no device yields nothing and cannot equal the root, which is
      // known to be set here.
      if (device_root_address(drive.root_address) == root) {
        if (!drive.display_name.empty()) return drive.display_name;
        // The first drive with this root decides; when it has no name, the general title below is
        // used.
        break;
      }
    }
  }
  return translate("Connected device");
}

std::string join_title(std::string_view a, std::string_view b) {
  if (b.empty()) return std::string(a);
  std::string out(a);
  out.append(" / ").append(b);
  return out;
}

// Escapes again just the three characters that would change how a decoded path reads inside an
// address. Spaces and letters stay readable: "a#b 50%" becomes "a%23b 50%25". "%" has to be among
// them, or a name holding "%23" would look like an escaped "#".
std::string encode_url_specials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%')
      out.append("%25");
    else if (c == '?')
      out.append("%3F");
    else if (c == '#')
      out.append("%23");
    else
      out.push_back(c);
  }
  return out;
}

std::string location_title(const Environment& env, std::string_view address) {
  // A local item in its normal form is its decoded path; large copies title every item.
  if (is_normal_file_address(address)) {
    if (auto decoded = percent_decode_strict(address.substr(7))) return std::move(*decoded);
    return std::string(address);
  }
  PageKind kind = classify_location_text(address);
  if (kind != PageKind::Folder) return page_kind_title(kind);
  if (auto zip = parse_zip_location(address); zip && *zip) {
    // The archive may itself lie in a zip, in which case this call goes one level further out. The
    // member's pieces are then added with the separator that suits the archive's own title.
    std::string title = location_title(env, (*zip)->archive);
    const char* separator = kind_of_address((*zip)->archive) == SchemeKind::Smb ? "\\" : "/";
    for (auto piece : non_empty_pieces((*zip)->member)) title.append(separator).append(piece);
    return title;
  }
  if (auto place = parse_typed_location(address); place && *place) {
    std::string title = page_kind_title((*place)->kind);
    if (!(*place)->segments.empty()) {
      title.append(" / ");
      for (std::size_t i = 0; i < (*place)->segments.size(); ++i) {
        if (i > 0) title.push_back('/');
        title.append((*place)->segments[i]);
      }
    }
    return title;
  }
  auto parts = parse_location(address);
  if (!parts) return std::string(address);
  auto decoded = percent_decode_strict(parts->path);
  if (!decoded) return std::string(address);
  switch (location_scheme_kind(parts->scheme)) {
    case SchemeKind::Local:
      return *decoded;
    case SchemeKind::Smb: {
      // The password is dropped before the authority is shown. With the slashes turned round, host
      // "nas" and path "/docs/a" give "\\nas\docs\a".
      std::string title = "\\\\" + authority_without_password(parts->authority);
      for (char c : *decoded) title.push_back(c == '/' ? '\\' : c);
      return title;
    }
    case SchemeKind::Device:
      // At the device's root the trimmed path is empty, and join_title then leaves out the " / ".
      return join_title(device_title(env, address), trim_slashes(*decoded));
    case SchemeKind::Server:
    case SchemeKind::Cloud:
      return parts->scheme + "://" + authority_without_password(parts->authority) + encode_url_specials(*decoded);
    case SchemeKind::Other:
      break;
  }
  return std::string(address);
}

// The short title: the last name of the address instead of the whole path. At the root of a zip it
// is the title of the archive, and at the root of a typed location it is empty.
std::string location_plain_title(const Environment& env, std::string_view address) {
  PageKind kind = classify_location_text(address);
  if (kind != PageKind::Folder) return page_kind_title(kind);
  if (auto zip = parse_zip_location(address); zip && *zip) {
    auto pieces = non_empty_pieces((*zip)->member);
    if (pieces.empty()) return location_plain_title(env, (*zip)->archive);
    return std::string(pieces.back());
  }
  if (auto place = parse_typed_location(address); place && *place)
    return (*place)->segments.empty() ? std::string() : (*place)->segments.back();
  auto parts = parse_location(address);
  if (!parts) return std::string(address);
  // Asked before the path is split, so a name found for a mount wins over the name of its folder.
  if (auto name = mount_for_path_cached(address)) return *name;
  // Split while still escaped and decoded afterwards, so an escaped slash cannot cut one name in
  // two.
  auto pieces = non_empty_pieces(parts->path);
  if (pieces.empty()) return root_title(env, address, *parts);
  auto decoded = percent_decode_strict(pieces.back());
  if (!decoded) return std::string(address);
  if (decoded->empty()) return root_title(env, address, *parts);
  return *decoded;
}

std::string home_address(const Environment& env) {
  std::string_view home =
      env.home ? std::string_view(*env.home) : std::string_view(g_get_home_dir());
  return "file://" + percent_encode_path(home);
}

std::string location_home_title(const Environment& env, std::string_view address) {
  std::string home = home_address(env);
  // Compared as text, with one trailing slash ignored on either side; a link that leads to the
  // home folder keeps its own title.
  if (without_trailing_slash(address) == without_trailing_slash(home)) return translate("Home");
  if (is_smb_server_address(address)) return "\\\\" + location_plain_title(env, address);
  return location_plain_title(env, address);
}

// Gives nothing for pages that are not folders, for roots and for addresses that do not parse.
std::optional<std::string> parent_location(std::string_view address) {
  if (classify_location_text(address) != PageKind::Folder) return std::nullopt;
  if (auto zip = parse_zip_location(address); zip && *zip) {
    if (auto up = (*zip)->parent()) return collapse_slashes(*up);
    // No parent is left inside the zip, so the step up leads to the folder that holds the archive.
    return parent_location((*zip)->archive);
  }
  if (auto place = parse_typed_location(address); place && *place) {
    if ((*place)->segments.empty()) return std::nullopt;
    LocationParts up = **place;
    up.segments.pop_back();
    return up.to_uri();
  }
  auto parts = parse_location(address);
  if (!parts) return std::nullopt;
  std::string_view path = parts->path;
  if (path.empty() || path == "/") return std::nullopt;
  // The trailing slash must go first, or "/a/b/" would give "/a/b" instead of "/a". For "/a" the
  // cut leaves nothing, which is turned back into "/".
  path = without_trailing_slash(path);
  std::size_t slash = path.rfind('/');
  std::string_view parent =
      slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  if (parent.empty()) parent = "/";
  return parts->scheme + "://" + parts->authority + std::string(parent);
}

bool is_smb_server_address(std::string_view address) {
  auto normal = normalise_location(address);
  if (!normal) return false;
  auto parts = parse_address(*normal);
  return parts && location_scheme_kind(parts->scheme) == SchemeKind::Smb &&
         non_empty_pieces(parts->path).empty();
}

bool is_smb_server_or_share(std::string_view address) {
  auto parts = parse_location(address);
  return parts && location_scheme_kind(parts->scheme) == SchemeKind::Smb &&
         non_empty_pieces(parts->path).size() < 2;
}

// Remote schemes are answered by the scheme alone. A local path is decoded first, because the
// network folders are plain paths, and counts when it is one of them or lies below one.
bool is_network_location(const Environment& env, std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return false;
  switch (location_scheme_kind(scheme->scheme)) {
    case SchemeKind::Smb:
    case SchemeKind::Server:
    case SchemeKind::Cloud:
      return true;
    case SchemeKind::Device:
    case SchemeKind::Other:
      return false;
    case SchemeKind::Local:
      break;
  }
  auto parts = parse_location(address);
  if (!parts) return false;
  auto decoded = percent_decode_strict(parts->path);
  if (!decoded) return false;
  std::string_view path = *decoded;
  if (path.size() > 1) path = without_trailing_slash(path);
  for (const auto& folder : env.network_folders) {
    if (path == folder) return true;
    std::string_view f = without_trailing_slash(folder);
    // The slash test keeps the match on whole names: "/mnt/nas/x" lies below "/mnt/nas", but
    // "/mnt/nas2" does not.
    if (path.size() > f.size() && path.starts_with(f) && path[f.size()] == '/') return true;
  }
  return false;
}

}  // namespace tw
