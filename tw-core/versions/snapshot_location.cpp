#include "tw-core/versions/snapshot_location.hpp"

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
    if (!first && previous == ".zfs" && segment == "snapshot") return true;
    previous = segment;
    first = false;
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  return false;
}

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

std::string_view without_trailing_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_snapshot_address(std::span<const std::string> known_roots, std::string_view address) {
  std::string rewritten;
  if (address.size() > 5 && address.starts_with("admin:")) {
    rewritten = "file:" + std::string(address.substr(6));
    address = rewritten;
  }
  if (passes_pretest(address)) {
    if (auto parts = parse_location(address)) {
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

bool is_snapshot_location(std::string_view address) {
  // A local address always parses, and without escapes its path is its own text: with no
  // marker text anywhere it names no snapshot. This is every place a copy writes, each asked.
  if (address.starts_with("file:///") && address.find('%') == std::string_view::npos &&
      address.find("snapshot") == std::string_view::npos &&
      address.find("@GMT-") == std::string_view::npos)
    return false;
  auto parts = parse_address(address);
  if (!parts) return true;
  return has_marker(percent_decode_owned(parts->path));
}

}  // namespace tw
