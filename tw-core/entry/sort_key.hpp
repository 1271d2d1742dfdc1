// The one order of names: digit runs by value, then character classes and code points, on
// texts folded once per item (decomposed, combining marks dropped, lower-cased).
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

struct SortKey {
  std::string text;
  friend bool operator==(const SortKey&, const SortKey&) = default;
};

[[nodiscard]] SortKey fold_for_sort(std::string_view text);
// The same key, shared by every caller that folds the same text while any of them holds it:
// for texts that repeat across a folder's items, such as type labels.
[[nodiscard]] std::shared_ptr<const SortKey> shared_fold_for_sort(std::string_view text);
// Allocates nothing and converts no numbers: digit runs compare as byte strings.
[[nodiscard]] std::strong_ordering natural_order(std::string_view a, std::string_view b) noexcept;
// Natural order of the folded keys, then the raw bytes of the names.
[[nodiscard]] std::strong_ordering compare_names(const SortKey& a_key, std::string_view a_name,
                                                 const SortKey& b_key, std::string_view b_name) noexcept;
// Bytes of a folded key whose plain comparison (memcmp, then length) orders keys as
// natural_order does: characters ranked by class then code point, digit runs by length then
// digits. Made once per name, they spare the walk through both names at every comparison.
[[nodiscard]] std::string name_order_of(std::string_view key);
void append_name_order(std::string& out, std::string_view key);
// name_order_of(fold_for_sort(name).text), made in one pass for plain ASCII.
[[nodiscard]] std::string name_order_of_name(std::string_view name);
// A text without NUL bytes whose strcmp order is compare_names' order of the names (folded
// keys in natural order, then the raw bytes), for sorters that compare text keys: the order
// bytes and the name, each byte shifted past 0 and 1 (0xFD and above as two bytes), joined by 1.
[[nodiscard]] std::string name_order_text(std::string_view name);
// The same for a folded key of plain ASCII; none for other keys.
[[nodiscard]] std::optional<std::string> byte_order_of(std::string_view key);
// Sorts `order`, indices into `keys` and `names`, stably by compare_names.
void sort_by_names(std::span<std::uint32_t> order, std::span<const SortKey> keys, std::span<const std::string_view> names);
// The same on the keys' texts (each already folded by fold_for_sort).
void sort_by_names(std::span<std::uint32_t> order, std::span<const std::string_view> keys,
                   std::span<const std::string_view> names);
// Full Unicode lower-casing of a whole string (final sigma by context).
[[nodiscard]] std::string lowercase_text(std::string_view text);

}  // namespace tw
