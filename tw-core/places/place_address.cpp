#include "tw-core/places/place_address.hpp"

#include <glib.h>

#include <vector>

#include "tw-core/archive/zip_location.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

using location_detail::casefold;

std::vector<std::string> path_pieces(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > i) out.emplace_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return out;
}

// The server port of a cifs mount, from its "port=" option.
unsigned mount_port(std::string_view options) {
  std::size_t i = 0;
  while (i <= options.size()) {
    std::size_t comma = options.find(',', i);
    if (comma == std::string_view::npos) comma = options.size();
    std::string_view option = options.substr(i, comma - i);
    if (option.starts_with("port=")) {
      unsigned value = 0;
      for (char c : option.substr(5)) {
        if (c < '0' || c > '9' || value > 65535) return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      return value;
    }
    i = comma + 1;
  }
  return 445;
}

}  // namespace

LocationResult parse_place_address(std::string_view text, std::string_view home, std::optional<std::string_view> base) {
  // Nearly every address of a saved session; no page, archive or typed place looks like one.
  if (is_normal_file_address(text)) return std::string(text);
  const std::string trimmed(trim_white_space(text));
  // Only the pages' own spellings name them: a page's title ("Home") is a folder's name here.
  const PageKind kind = classify_location_text(trimmed);
  if (kind != PageKind::Folder) return std::string(page_kind_address(kind));
  if (auto typed = parse_typed_location(trimmed)) {
    if (!*typed) return std::unexpected(std::move(typed->error()));
    return (*typed)->to_uri();
  }
  if (auto zip = parse_zip_location(trimmed)) {
    if (!*zip) return std::unexpected(std::move(zip->error()));
    return collapse_slashes(**zip);
  }
  // The normaliser reads white space its own way: it gets the text as typed.
  return normalise_location_text(text, base, home);
}

std::optional<std::string> smb_mount_path(std::string_view address,
                                          std::span<const MountRecord> records) {
  auto server = smb_server_of_address(address);
  if (!server) return std::nullopt;
  auto normal = normalise_location(address);
  if (!normal) return std::nullopt;
  auto parts = parse_address(*normal);
  if (!parts) return std::nullopt;
  auto pieces = path_pieces(percent_decode_owned(parts->path));
  if (pieces.empty()) return std::nullopt;
  for (const auto& record : records) {
    if (record.fs_type != "cifs" && record.fs_type != "smb3") continue;
    std::string source = record.source;
    for (char& c : source)
      if (c == '\\') c = '/';
    std::string_view s = source;
    if (!s.starts_with("//")) continue;
    s.remove_prefix(2);
    std::size_t slash = s.find('/');
    if (slash == std::string_view::npos) continue;
    if (location_detail::unicode_lower(s.substr(0, slash)) != server->host) continue;
    if (mount_port(record.super_options) != server->port) continue;
    // The source names the share and maybe a folder below it; SMB names ignore case.
    auto mounted = path_pieces(s.substr(slash + 1));
    if (mounted.empty() || mounted.size() > pieces.size()) continue;
    bool inside = true;
    for (std::size_t i = 0; i < mounted.size() && inside; ++i)
      inside = casefold(mounted[i]) == casefold(pieces[i]);
    if (!inside) continue;
    std::string path = record.mount_point;
    for (std::size_t i = mounted.size(); i < pieces.size(); ++i) {
      if (!path.ends_with('/')) path.push_back('/');
      path.append(pieces[i]);
    }
    return path;
  }
  return std::nullopt;
}

std::expected<CheckedPlace, std::string> place_from_entry(const Entry& entry, std::string_view typed_label) {
  // The listing's own folder verdict: a bare server is mountable yet no folder.
  if (!entry.is_dir) return std::unexpected(translate("Only folders and network shares can be pinned to Quick access."));
  LocationResult address = normalise_location(entry.target_uri.value_or(entry.uri));
  if (!address) return std::unexpected(address.error());
  return CheckedPlace{std::move(*address), typed_label.empty() ? entry.name : std::string(typed_label)};
}

}  // namespace tw
