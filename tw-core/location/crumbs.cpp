/*
 * Breaks a location into crumbs by trying its readings in a fixed order: page, typed location,
 * archive member, plain URL, and at last the whole text as one crumb. location_crumbs fills in
 * only labels and addresses. address_crumbs takes that list, cuts it at a known folder, home or a
 * mount, and then adds titles and separators. Separators depend on a crumb's place in the uncut
 * list, so the number of crumbs removed has to be carried through to that last step.
 */
#include "tw-core/location/crumbs.hpp"

#include <glib.h>

#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/cloud_names.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

std::string_view trimmed(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Empty segments are skipped: "/a//b/" gives "a" and "b", and "/" gives nothing. The views point
// into path, which must outlive them.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

SchemeKind kind_of(std::string_view address) {
  auto scheme = address_scheme(address);
  return scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Other;
}

// Takes the first saved server with the same key and a non-empty display name. An address without
// a key, or a server without a saved name, falls back to the host it was given.
std::string smb_server_name(const Environment& env, std::string_view address, std::string_view host) {
  if (auto key = server_key(address))
    for (const auto& server : env.server_names)
      if (server.server_key == *key && !server.display_name.empty()) return server.display_name;
  return std::string(host);
}

}  // namespace

bool same_place(std::string_view a, std::string_view b) noexcept { return trimmed(a) == trimmed(b); }

std::optional<std::vector<Crumb>> url_crumbs(const Environment& env, std::string_view address) {
  auto parts = parse_location(address);
  if (!parts) return std::nullopt;
  std::vector<Crumb> out;
  // The host keeps the user name and port, so crumbs lead back to the same account and server;
  // a password never gets into a crumb.
  const std::string host = authority_without_password(parts->authority);
  switch (location_scheme_kind(parts->scheme)) {
    case SchemeKind::Local:
      out.push_back({"/", "file:///", {}, {}, false});
      break;
    case SchemeKind::Smb: {
      std::size_t at = host.rfind('@');
      // Only the label loses the user name; the crumb's address is built from host and keeps it.
      std::string bare = at == std::string::npos ? host : host.substr(at + 1);
      out.push_back({translate("Network"), "network:///", {}, {}, false});
      out.push_back({smb_server_name(env, address, bare), parts->scheme + "://" + host + "/", {}, {}, false});
      break;
    }
    case SchemeKind::Device:
      out.push_back({device_title(env, address), parts->scheme + "://" + host + "/", {}, {}, false});
      break;
    case SchemeKind::Server:
    case SchemeKind::Cloud:
      out.push_back({host, parts->scheme + "://" + host + "/", {}, {}, false});
      break;
    case SchemeKind::Other:
      if (parts->scheme != "admin") return std::nullopt;
      out.push_back({translate("Administrator"), "admin:///", {}, {}, false});
      break;
  }
  // Each address grows from the crumb before it, so the root crumb pushed above must be there
  // first. Segments are appended still percent-encoded, and only the label is decoded:
  // "/My%20Files" is shown as "My Files" but keeps "%20" in its address.
  for (std::string_view segment : segments_of(parts->path)) {
    std::string next(trimmed(out.back().address));
    next.append("/").append(segment);
    std::string label;
    // A mount's name wins over the folder's own name. A segment that is neither a mount nor
    // strictly decodable gives up the whole list, and location_crumbs then tries its fallback.
    if (auto mounted = mount_for_path_cached(next)) label = *mounted;
    else if (auto decoded = percent_decode_strict(segment)) label = *decoded;
    else return std::nullopt;
    out.push_back({std::move(label), std::move(next), {}, {}, false});
  }
  return out;
}

std::vector<Crumb> location_crumbs(const Environment& env, std::string_view address) {
  PageKind kind = classify_location_text(address);
  if (kind != PageKind::Folder)
    return {{page_kind_title(kind), std::string(page_kind_address(kind)), {}, {}, false}};
  // Both the outer and the inner value must be present; otherwise the address goes on to the next
  // reading.
  if (auto typed = parse_typed_location(address); typed && *typed) {
    std::vector<Crumb> out{{page_kind_title((*typed)->kind), std::string(page_kind_address((*typed)->kind)), {}, {}, false}};
    // Grows by one segment per turn, so each crumb's to_uri() covers the path down to that crumb
    // and no further.
    LocationParts upto{(*typed)->kind, {}};
    for (const std::string& segment : (*typed)->segments) {
      upto.segments.push_back(segment);
      out.push_back({segment, upto.to_uri(), {}, {}, false});
    }
    return out;
  }
  if (auto zip = parse_zip_location(address); zip && *zip) {
    std::string archive = (*zip)->archive;
    if (auto normal = normalise_location(archive)) archive = *normal;
    std::vector<Crumb> out;
    if (auto crumbs = url_crumbs(env, archive)) out = std::move(*crumbs);
    else out.push_back({location_plain_title(env, archive), archive, {}, {}, false});
    // The last crumb is the archive file itself. Its address is replaced by the archive's root
    // with an empty member, so following it opens the archive's contents.
    out.back().address = collapse_slashes(ZipLocation{(*zip)->archive, {}});
    std::string member;
    for (std::string_view segment : segments_of((*zip)->member)) {
      // The member path is cumulative and ends in a slash: "a/b" gives crumbs for "a/" and then
      // "a/b/".
      member.append(segment).append("/");
      out.push_back({std::string(segment), collapse_slashes(ZipLocation{(*zip)->archive, member}), {}, {}, false});
    }
    return out;
  }
  if (auto crumbs = url_crumbs(env, address)) return std::move(*crumbs);
  return {{std::string(address), std::string(address), {}, {}, false}};
}

std::optional<std::string> crumb_separator(std::string_view address, std::size_t position) {
  // A place inside an archive uses the separator of the location that holds the archive.
  if (auto zip = parse_zip_location(address); zip && *zip) return crumb_separator((*zip)->archive, position);
  if (position == 0) return std::nullopt;
  switch (kind_of(address)) {
    case SchemeKind::Local:
      // The local root crumb is already labelled "/", so a separator before the second crumb would
      // show as "//home".
      if (position == 1) return std::nullopt;
      return "/";
    case SchemeKind::Smb:
      return "\\";
    default:
      return "/";
  }
}

std::vector<Crumb> address_crumbs(const Environment& env, std::string_view address, bool show_full_path,
                                  std::span<const CrumbAnchor> known_folders,
                                  std::span<const CrumbAnchor> mounts) {
  std::vector<Crumb> raw = location_crumbs(env, address);
  if (raw.empty()) return raw;
  const std::string home = home_address(env);
  std::optional<std::size_t> anchor;
  std::string anchor_label;
  // Searches from the deepest crumb up, so the nearest known folder wins. One that is the home
  // folder itself is skipped here, which leaves home to the next step and its own title.
  for (std::size_t i = raw.size(); i-- > 0 && !anchor;)
    for (const CrumbAnchor& known : known_folders)
      if (!same_place(known.address, home) && same_place(raw[i].address, known.address)) {
        anchor = i;
        anchor_label = known.label;
        break;
      }
  if (!anchor)
    for (std::size_t i = 0; i < raw.size(); ++i)
      if (same_place(raw[i].address, home)) {
        anchor = i;
        anchor_label = location_home_title(env, home);
        break;
      }
  std::optional<std::size_t> mount;
  std::string mount_label;
  for (std::size_t i = raw.size(); i-- > 0 && !mount;)
    for (const CrumbAnchor& m : mounts)
      if (same_place(raw[i].address, m.address)) {
        mount = i;
        mount_label = m.label;
        break;
      }
  bool by_mount = false;
  // A mount replaces the anchor only when it lies deeper. At equal depth the known folder or home
  // keeps its label.
  if (mount && (!anchor || *mount > *anchor)) {
    anchor = mount;
    anchor_label = mount_label;
    by_mount = true;
  }
  std::size_t removed = 0;
  bool this_pc = false;
  // An anchor at index 0 has nothing above it to cut, so the list and its root label stay as they
  // are.
  if (anchor && !show_full_path && *anchor > 0) {
    removed = *anchor;
    raw.erase(raw.begin(), raw.begin() + std::ptrdiff_t(*anchor));
    raw.front().label = anchor_label;
    if (by_mount) {
      raw.insert(raw.begin(), Crumb{page_kind_title(PageKind::ThisPc), "tw:pc", {}, {}, false});
      this_pc = true;
    }
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    raw[i].title = location_title(env, raw[i].address);
    raw[i].search = false;
    // Turns i back into the index in the uncut list. For /home/ann/x cut at home, removed is 2 and
    // "x" has i = 1, so position 3 gives "/"; position 1 would give none. With the extra first
    // crumb of a mount, every later crumb sits one place further right, hence the minus one.
    raw[i].separator = i == 0 ? std::nullopt : crumb_separator(address, i + removed - (this_pc ? 1 : 0));
  }
  return raw;
}

std::string location_name(const Environment& env, std::string_view address, bool search) {
  std::string place = location_home_title(env, address);
  if (!search) return place;
  return translate_format("Search Results in {place}", {{"place", place}});
}

Crumb search_crumb(const Environment& env, std::string_view address) {
  // Position 2 is past the places where crumb_separator returns nothing, so a search crumb gets
  // the plain separator of its scheme.
  return {location_name(env, address, true), std::string(address), location_title(env, address),
          crumb_separator(address, 2), true};
}

// Page kinds are tested first, then network schemes. Only what is left is compared with home, by
// its first crumb, so a folder below home gets the home icon when its list was cut there.
LocationIcon location_icon_code(std::string_view address, std::optional<std::string_view> first_crumb,
                                std::string_view home) {
  switch (classify_location_text(address)) {
    case PageKind::Settings: return LocationIcon::Settings;
    case PageKind::Network: return LocationIcon::Network;
    case PageKind::Home: return LocationIcon::Home;
    case PageKind::Gallery: return LocationIcon::Picture;
    default: break;
  }
  switch (kind_of(address)) {
    case SchemeKind::Smb:
    case SchemeKind::Server:
    case SchemeKind::Cloud: return LocationIcon::Network;
    default: break;
  }
  if (first_crumb && same_place(*first_crumb, home)) return LocationIcon::Home;
  return LocationIcon::TVMonitor;
}

std::string crumb_sort_key(std::string_view name) { return fold_for_sort(name).text; }

}  // namespace tw
