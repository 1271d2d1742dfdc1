/*
 * Maps address texts and typed titles to page kinds and back, with one table indexed by the
 * PageKind value behind the titles, the addresses and the title search. classify_location_text
 * tries the program's own addresses first and leaves the rest to parse_typed_location, which
 * splits a trash, recent or network address into decoded segments. LocationParts::to_uri goes the
 * other way and encodes such segments under the place's canonical address.
 */
#include "tw-core/location/page_kind.hpp"

#include <glib.h>

#include <array>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"

namespace tw {

using namespace location_detail;

namespace {

struct PageInfo {
  std::string_view title;
  std::string_view address;
};

// Entries stand in PageKind order, since the lookups index by the enum's value without a range
// check. The empty last entry serves Folder.
constexpr std::array<PageInfo, 9> kPages{{
    {"Home", "tw:home"},
    {"Gallery", "tw:gallery"},
    {"This PC", "tw:pc"},
    {"Network", "network:///"},
    {"Recycle Bin", "trash:///"},
    {"Recent", "recent:///"},
    {"Recent locations", "tw:recent-locations"},
    {"Settings", "tw:settings"},
    {"", ""},
}};

}  // namespace

std::string_view page_kind_title_id(PageKind kind) noexcept {
  return kPages[static_cast<std::size_t>(kind)].title;
}

std::string page_kind_title(PageKind kind) {
  if (kind == PageKind::Folder) return {};
  return translate(page_kind_title_id(kind));
}

std::string_view page_kind_address(PageKind kind) noexcept {
  return kPages[static_cast<std::size_t>(kind)].address;
}

std::string LocationParts::to_uri() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(page_kind_address(kind));
  bool first = true;
  for (const auto& segment : segments) {
    if (!first) out.push_back('/');
    first = false;
    for (char c : segment) {
      if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        out.push_back(c);
      } else {
        // Unsigned first, as a negative char would index kHex out of bounds; byte 0xC3 gives
        // "%C3".
        auto b = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
      }
    }
  }
  return out;
}

PageKind classify_location_text(std::string_view text) {
  // 19 is the length of "tw:recent-locations", the longest text compared here.
  if (text.size() <= 19) {
    std::string lower = ascii_lowered(text);
    if (lower == "home:" || lower == "tw:home") return PageKind::Home;
    if (lower == "pc:" || lower == "tw:pc") return PageKind::ThisPc;
    if (lower == "tw:gallery") return PageKind::Gallery;
    if (lower == "settings:" || lower == "tw:settings") return PageKind::Settings;
    if (lower == "tw:recent-locations") return PageKind::RecentLocations;
  }
  auto parsed = parse_typed_location(text);
  if (parsed && *parsed && (*parsed)->segments.empty()) return (*parsed)->kind;
  return PageKind::Folder;
}

std::optional<std::expected<LocationParts, std::string>> parse_typed_location(
    std::string_view text) {
  auto scheme = address_scheme(text);
  if (!scheme) return std::nullopt;
  PageKind kind;
  if (scheme->scheme == "trash")
    kind = PageKind::RecycleBin;
  else if (scheme->scheme == "recent")
    kind = PageKind::Recent;
  else if (scheme->scheme == "network")
    kind = PageKind::Network;
  else
    return std::nullopt;
  std::string_view rest = scheme->rest;
  // Checked before decoding, so an escaped "%3F" still gets through as part of a name.
  if (rest.find_first_of("?#") != std::string_view::npos)
    return std::unexpected(
        translate("In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path."));
  std::string_view path = rest;
  if (rest.size() >= 2) {
    if (rest == "//")
      path = {};
    else if (rest.starts_with("///"))
      path = rest.substr(2);
    else if (rest.starts_with("//"))
      return std::unexpected(translate_format("Use {location} without a server name.",
                                              {{"location", page_kind_address(kind)}}));
  }
  LocationParts parts{kind, {}};
  std::size_t i = 0;
  // At i == path.size() the piece is empty and skipped, so "/a//b/" yields just "a" and "b".
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view piece = path.substr(i, slash - i);
    i = slash + 1;
    if (piece.empty()) continue;
    // Decoded after the split, so "%2F" stays inside its segment, while "%2E%2E" acts as "..".
    auto decoded = percent_decode_address(piece);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    if (*decoded == "..") {
      // At the place itself ".." has nothing to drop, so a path cannot climb above it.
      if (!parts.segments.empty()) parts.segments.pop_back();
    } else if (*decoded != ".") {
      parts.segments.push_back(std::move(*decoded));
    }
  }
  return parts;
}

PageKind special_place_of_text(std::string_view text) {
  std::string wanted = unicode_lower(trim_white_space(text));
  if (wanted == "trash") return PageKind::RecycleBin;
  const Catalogue* catalogue = installed_catalogue();
  // Stops before Folder's empty title. The first match in table order wins, and a title the
  // catalogue lacks is compared in English alone.
  for (std::size_t k = 0; k < 8; ++k) {
    std::string_view title = kPages[k].title;
    if (unicode_lower(title) == wanted) return static_cast<PageKind>(k);
    std::string_view translated = title;
    if (catalogue) {
      if (auto found = catalogue->lookup(title, 0)) translated = *found;
    }
    if (unicode_lower(translated) == wanted) return static_cast<PageKind>(k);
  }
  return PageKind::Folder;
}

std::optional<std::string_view> canonical_virtual_address(std::string_view text) noexcept {
  if (text.ends_with('/')) text.remove_suffix(1);
  if (text == "tw:pc") return "tw:pc";
  if (text == "network://") return "network:///";
  if (text == "recent://") return "recent:///";
  if (text == "tw:recent-locations") return "tw:recent-locations";
  return std::nullopt;
}

bool is_gio_virtual_location(std::string_view text) {
  auto scheme = address_scheme(text);
  return scheme &&
         (scheme->scheme == "trash" || scheme->scheme == "recent" || scheme->scheme == "network");
}

bool is_special_or_virtual_location(std::string_view text) {
  return classify_location_text(text) != PageKind::Folder || is_gio_virtual_location(text);
}

}  // namespace tw
