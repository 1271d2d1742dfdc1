/*
 * Decides whether an address lies in a snapshot, and in which one, from marker folder names in its
 * path or from known collection roots. snapshot_location gives the full answer, an address and a
 * name, while the other entry points mostly answer yes or no. Marker names are compared after
 * percent-decoding, but the addresses returned keep their escapes as written. An address that does
 * not parse gives an error, none, true or a check of the roots alone, depending on the function
 * asked.
 */
#include "tw-core/versions/snapshot_location.hpp"

#include <algorithm>
#include <vector>

#include "tw-core/location/address.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

bool is_marker(std::string_view segment) {
  return segment == ".snapshots" || segment == ".snapshot" || segment == "#snapshot" ||
         (segment.size() >= 5 && segment.starts_with("@GMT-"));
}

// Empty segments count, so a leading "/" gives an empty first one.
bool has_marker(std::string_view path) {
  std::string_view previous;
  bool first = true;
  std::size_t i = 0;
  while (true) {
    std::size_t slash = path.find('/', i);
    std::string_view segment =
        path.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
    if (is_marker(segment)) return true;
    // ".zfs" alone is no marker; it takes a "snapshot" folder directly beneath it.
    if (!first && previous == ".zfs" && segment == "snapshot") return true;
    previous = segment;
    first = false;
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  return false;
}

// A cheap filter before parsing: false is certain, true means only maybe. Each marker contains
// "snapshot" or "@GMT-", so that text either stands there plainly or has at least one of its
// characters escaped. "%73napshot" passes because 0x73 is "s"; a lone "%20" does not.
bool passes_pretest(std::string_view address) {
  if (address.find("snapshot") != std::string_view::npos ||
      address.find("@GMT-") != std::string_view::npos)
    return true;
  constexpr std::string_view marker_chars = "snapshot@GMT-";
  for (std::size_t i = 0; i + 2 < address.size(); ++i) {
    if (address[i] != '%' || !location_detail::is_hex_digit(address[i + 1]) ||
        !location_detail::is_hex_digit(address[i + 2]))
      continue;
    char c = static_cast<char>(location_detail::hex_value(address[i + 1]) * 16 +
                               location_detail::hex_value(address[i + 2]));
    if (marker_chars.find(c) != std::string_view::npos) return true;
  }
  return false;
}

// The segments are views into path, whose text must outlive them; "/a/" gives "", "a" and "".
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (true) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) {
      out.push_back(path.substr(i));
      return out;
    }
    out.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
}

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::string_view without_trailing_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::expected<bool, std::string> address_has_snapshot_marker(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts) return std::unexpected(std::move(parts.error()));
  return has_marker(percent_decode_owned(parts->path));
}

std::optional<std::string_view> strip_path_prefix(std::string_view text, std::string_view prefix) {
  prefix = without_trailing_slashes(prefix);
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  if (!text.empty() && text.front() != '/') return std::nullopt;
  while (text.starts_with('/')) text.remove_prefix(1);
  return text;
}

std::optional<SnapshotLocation> snapshot_under_root(std::string_view address,
                                                    std::string_view root) {
  auto rest = strip_path_prefix(address, root);
  if (!rest) return std::nullopt;
  root = without_trailing_slashes(root);
  std::string_view first = rest->substr(0, rest->find('/'));
  if (first.empty())
    return SnapshotLocation{SnapshotLocation::Kind::Collection, std::string(root), {}};
  auto name = percent_decode_strict(first);
  if (!name) return std::nullopt;
  return SnapshotLocation{SnapshotLocation::Kind::Snapshot,
                          std::string(root) + "/" + std::string(first), std::move(*name)};
}

std::optional<SnapshotLocation> snapshot_location(std::string_view address,
                                                  std::span<const std::string> known_roots) {
  auto parts = parse_address(address);
  if (!parts) return std::nullopt;
  // Splitting before decoding keeps raw and seg matched index for index, so the snapshot's address
  // can be rebuilt below from the text as written.
  const std::vector<std::string_view> raw = split_segments(parts->path);
  std::vector<std::string> seg;
  for (auto segment : raw) {
    auto decoded = percent_decode_strict(segment);
    if (!decoded) return std::nullopt;
    seg.push_back(std::move(*decoded));
  }
  const auto missing_or_empty = [&](std::size_t i) { return i >= seg.size() || seg[i].empty(); };
  const auto collection = [&] {
    return SnapshotLocation{SnapshotLocation::Kind::Collection, std::string(address), {}};
  };
  std::optional<std::size_t> snapshot;
  // The first marker from the left decides; one deeper inside that snapshot is ignored.
  for (std::size_t j = 0; j < seg.size() && !snapshot; ++j) {
    const std::string& s = seg[j];
    if (s == ".snapshots" || s == ".snapshot" || s == "#snapshot") {
      if (missing_or_empty(j + 1)) return collection();
      // In ".snapshots/12/snapshot/etc" the address ends at "snapshot", two past the marker, and
      // the name is "12"; in ".snapshots/12" it ends at "12".
      snapshot =
          s == ".snapshots" && j + 2 < seg.size() && seg[j + 2] == "snapshot" ? j + 2 : j + 1;
    } else if (s == ".zfs" && j + 1 < seg.size() && seg[j + 1] == "snapshot") {
      if (missing_or_empty(j + 2)) return collection();
      snapshot = j + 2;
    } else if (s.size() >= 5 && s.starts_with("@GMT-")) {
      snapshot = j;
    }
  }
  if (snapshot) {
    const std::size_t o = *snapshot;
    std::string root = parts->scheme + "://" + parts->authority;
    for (std::size_t i = 0; i <= o; ++i) {
      if (i > 0) root.push_back('/');
      root.append(raw[i]);
    }
    // Snapper keeps the snapshot number one folder above its "snapshot" folder.
    const bool snapper = seg[o] == "snapshot" && o >= 2 && seg[o - 2] == ".snapshots";
    return SnapshotLocation{SnapshotLocation::Kind::Snapshot, std::move(root),
                            snapper ? seg[o - 1] : seg[o]};
  }
  // Reached only when no marker was found. The longest root goes first: with roots ending in "/a"
  // and "/a/b", an address ending in "/a/b/x" names the snapshot "x", not "b".
  std::vector<const std::string*> roots;
  for (const auto& root : known_roots) roots.push_back(&root);
  std::ranges::stable_sort(roots, std::greater<>{}, [](const std::string* r) { return r->size(); });
  for (const std::string* root : roots)
    if (auto found = snapshot_under_root(address, *root)) return found;
  return std::nullopt;
}

bool is_snapshot_address(std::span<const std::string> known_roots, std::string_view address) {
  // Declared outside the branch because address becomes a view into it and is read until the
  // function ends.
  std::string rewritten;
  if (address.size() > 5 && address.starts_with("admin:")) {
    rewritten = "file:" + std::string(address.substr(6));
    address = rewritten;
  }
  if (passes_pretest(address)) {
    if (auto parts = parse_location(address)) {
      // A path that cannot be decoded becomes empty, so only the roots can still make the answer
      // true.
      std::string decoded = percent_decode_strict(parts->path).value_or(std::string());
      if (has_marker(decoded)) return true;
    }
  }
  std::string_view a = without_trailing_slash(address);
  for (const auto& root : known_roots) {
    std::string_view r = without_trailing_slash(root);
    if (a == r) return true;
    if (a.size() > r.size() && a.starts_with(r) && a[r.size()] == '/') return true;
  }
  return false;
}

// ".zfs" counts by itself here, unlike in has_marker; "@GMT-" names are absent because such a
// folder is a snapshot, not a collection of them.
bool is_snapshot_collection_name(std::string_view name) {
  return name == ".snapshot" || name == ".snapshots" || name == "#snapshot" || name == ".zfs";
}

bool is_snapshot_location(std::string_view address) {
  // A local address always parses, and without escapes its path is its own text: with no
  // marker text anywhere it names no snapshot. This is every place a copy writes, each asked.
  if (address.starts_with("file:///") && address.find('%') == std::string_view::npos &&
      address.find("snapshot") == std::string_view::npos &&
      address.find("@GMT-") == std::string_view::npos)
    return false;
  auto parts = parse_address(address);
  // An address that cannot be parsed counts as a snapshot location, where snapshot_location would
  // give none.
  if (!parts) return true;
  return has_marker(percent_decode_owned(parts->path));
}

}  // namespace tw
