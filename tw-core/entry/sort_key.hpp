// The one order of names: digit runs by value, then character classes and code points, on
// texts folded once per item (decomposed, combining marks dropped, lower-cased).
#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace tw {

struct SortKey {
  std::string text;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};

[[nodiscard]] SortKey fold_for_sort(std::string_view text);
// Allocates nothing and converts no numbers: digit runs compare as byte strings.
[[nodiscard]] std::strong_ordering natural_order(std::string_view a, std::string_view b) noexcept;
// Natural order of the folded keys, then the raw bytes of the names.
[[nodiscard]] std::strong_ordering compare_names(const SortKey& a_key, std::string_view a_name,
                                                 const SortKey& b_key, std::string_view b_name) noexcept;
// Full Unicode lower-casing of a whole string (final sigma by context).
[[nodiscard]] std::string lowercase_text(std::string_view text);

}  // namespace tw
