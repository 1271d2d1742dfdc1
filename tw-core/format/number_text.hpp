// Counts and byte sizes as texts: short and compact sizes, exact byte counts, digit grouping
// by the catalogue's separators or by the locale's number style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// The locale's digit grouping; computed once per process and read-only afterwards.
struct NumberStyle {
  std::string_view thousands_separator;  // a static text
  bool indian_grouping = false;          // 12,34,567
};

// 1.5 MB: binary steps, one decimal below 100 units.
[[nodiscard]] std::string format_size(std::uint64_t bytes);
// 1.50 KB: three significant digits, catalogue separators, no-break space before the unit.
[[nodiscard]] std::string format_size_compact(std::uint64_t bytes);
// 1,536 bytes
[[nodiscard]] std::string format_byte_count(std::uint64_t bytes);
// 1.50 KB (1,536 bytes)
[[nodiscard]] std::string format_size_with_bytes(std::uint64_t bytes);
// A count grouped by the catalogue's thousands separator.
[[nodiscard]] std::string format_count(std::uint64_t count);
[[nodiscard]] std::string group_thousands(std::uint64_t count, std::string_view separator);
// "{files} Files, {folders} Folders"
[[nodiscard]] std::string format_file_folder_counts(std::uint64_t files, std::uint64_t folders);

// The style of the first of LC_ALL, LC_NUMERIC and LANG that is set (read on first use).
[[nodiscard]] const NumberStyle& number_style();
[[nodiscard]] NumberStyle number_style_for_locale(std::string_view locale);
[[nodiscard]] std::string group_digits(const NumberStyle& style, std::uint64_t count);
// Whole kilobytes, rounded up, grouped by the locale; the empty text without a size.
[[nodiscard]] std::string format_value_with_unit(bool has_size, std::uint64_t bytes);

}  // namespace tw
