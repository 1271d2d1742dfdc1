/*
 * Builds the strings that searches compare, from folded names and display paths to parent and
 * containment tests on addresses, along with the clock value and random identifier of a scan.
 * Apart from location_key, the address functions work on the address as written, without decoding
 * it.
 */
#include "tw-core/search/search_keys.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "tw-core/location/address.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

using OwnedText = std::unique_ptr<char, decltype(&g_free)>;

// Decoding comes first because it can produce invalid bytes: %FF is plain ASCII until then.
std::string decoded(std::string_view text) {
  return location_detail::make_valid_utf8(location_detail::percent_decode_bytes(text));
}

void append_utf8(std::string& out, char32_t c) {
  char buf[6];
  // The buffer gets no terminating NUL, so the returned length is needed.
  const int n = g_unichar_to_utf8(c, buf);
  out.append(buf, static_cast<std::size_t>(n));
}

std::string trimmed_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string search_text_of(std::string_view text) {
  // Most names are plain ASCII, which normalising and case folding only lower-case: a search
  // over a large folder keys every name, so that case skips GLib's two passes.
  if (std::ranges::all_of(text, [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  const std::string valid = location_detail::make_valid_utf8(text);
  // GLib stops at a NUL byte; the texts here are names and words, which hold none.
  OwnedText nfkc(g_utf8_normalize(valid.c_str(), static_cast<gssize>(valid.size()), G_NORMALIZE_NFKC),
                g_free);
  if (!nfkc) return {};
  // Compatibility forms are unified before case is folded; both sides of a comparison must pass
  // through here.
  OwnedText folded(g_utf8_casefold(nfkc.get(), -1), g_free);
  const std::string_view f(folded.get());
  std::string out;
  out.reserve(f.size());
  for (std::size_t at = 0; at < f.size();) {
    const std::size_t start = at;
    char32_t c = next_code_point(f, at);
    // Shifts two ranges by a fixed distance: 0xAB75 becomes 0x13A5 and 0x13F9 becomes 0x13F1. The
    // target ranges do not overlap, so no two shifted letters merge.
    if (c >= 0xAB70 && c <= 0xABBF) {
      c = c - 0xAB70 + 0x13A0;
    } else if (c >= 0x13F8 && c <= 0x13FD) {
      c = c - 0x13F8 + 0x13F0;
    } else {
      out.append(f.substr(start, at - start));
      continue;
    }
    append_utf8(out, c);
  }
  return out;
}

std::string location_key(std::string_view uri) {
  const auto parts = parse_address(uri);
  if (!parts) return decoded(uri);
  std::string path = decoded(parts->path);
  // Other kinds keep the path alone, so the host is part of the key only for SMB.
  if (location_scheme_kind(parts->scheme) != SchemeKind::Smb) return path;
  // The host alone: no user name or port in a display path (smb://me@nas/share reads \\nas\share).
  std::string out = "\\\\" + std::string(split_authority(parts->authority).host);
  for (const char c : path) out.push_back(c == '/' ? '\\' : c);
  return out;
}

std::string parent_uri_of(std::string_view uri) {
  const std::size_t slash = uri.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? uri : uri.substr(0, slash);
  if (parent == "file://") return "file:///";
  return std::string(parent);
}

bool uri_is_within(std::string_view location, std::string_view root) {
  if (location == root) return true;
  const std::string prefix = trimmed_slashes(root) + "/";
  return location.starts_with(prefix);
}

bool same_location_uri(std::string_view a, std::string_view b) {
  return trimmed_slashes(a) == trimmed_slashes(b);
}

// Counts code points, not bytes, so a multi-byte character is not split.
std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < n && at < text.size(); ++count) (void)next_code_point(text, at);
  return std::string(text.substr(0, at));
}

double unix_now_seconds() {
  const gint64 now = g_get_real_time();
  // Converted before dividing, which keeps the fraction of a second; a clock at or before 1970
  // gives 0.
  return now <= 0 ? 0.0 : static_cast<double>(now) / G_USEC_PER_SEC;
}

ScanGeneration new_scan_generation() {
  OwnedText uuid(g_uuid_string_random(), g_free);
  ScanGeneration out;
  // A UUID has 36 characters, four of them hyphens, so 32 hex digits remain.
  for (const char* p = uuid.get(); *p != '\0'; ++p)
    if (*p != '-') out.push_back(*p);
  return out;
}

}  // namespace tw
