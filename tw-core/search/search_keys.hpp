// The forms in which the search index stores and compares names and addresses: the folded
// search key, the display key of an address, its parent, containment, and the name of one scan.
// Stored texts depend on these exact forms. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Names one full scan of one root: 32 lower-case hexadecimal digits.
using ScanGeneration = std::string;

// NFKC, then case folding, then Cherokee small letters folded to their capitals.
[[nodiscard]] std::string search_text_of(std::string_view text);
// The decoded path of an address; for SMB, "\\" then the authority and the path with
// backslashes. An address that does not parse is decoded whole.
[[nodiscard]] std::string location_key(std::string_view uri);
// The text before the last "/"; "file://" becomes "file:///".
[[nodiscard]] std::string parent_uri_of(std::string_view uri);
// The same address, or one below the root.
[[nodiscard]] bool uri_is_within(std::string_view location, std::string_view root);
// Equal once trailing "/" characters are dropped on both sides.
[[nodiscard]] bool same_location_uri(std::string_view a, std::string_view b);
// The first n characters (an invalid byte counts as one).
[[nodiscard]] std::string truncate_chars(std::string_view text, std::size_t n);
// Seconds since the epoch with fractions; 0 for a clock before it.
[[nodiscard]] double unix_now_seconds();
[[nodiscard]] ScanGeneration new_scan_generation();

}  // namespace tw
