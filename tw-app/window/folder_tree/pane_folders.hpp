// The navigation pane's folder expansion: the subfolder rows of an expanded folder, sorted
// and capped, and the check whether a subfolder has subfolders of its own (so the pane shows
// an expander only where one is needed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/entry/entry.hpp"

namespace tw {

struct ChildRow {
  std::string name;
  std::string address;  // the entry's target when it has one
  std::uint8_t has_children = 2;  // 0 no subfolders, 1 some, 2 not known
  friend bool operator==(const ChildRow&, const ChildRow&) = default;
};

inline constexpr std::size_t kMaxChildRows = 1000;
inline constexpr std::size_t kSubfolderCheckEntries = 5000;

// The folders among the entries (hidden ones only when shown), as rows not yet checked.
[[nodiscard]] std::vector<ChildRow> child_rows_of(const std::vector<Entry>& entries, bool show_hidden);
// Sorted by lower-cased name (equal keys keep their order), cut to 1000; true when cut.
bool sort_and_cap_child_rows(std::vector<ChildRow>& rows);
// 1 when the folder holds a folder (links followed) among its first 5,000 entries, or has more
// entries than that; 0 when it holds none; 2 when it cannot be opened. Blocking.
[[nodiscard]] std::uint8_t has_subfolders(const std::string& path, bool show_hidden);
// The answers for each child, in order; a child without a local path is not looked at (2).
[[nodiscard]] std::vector<std::uint8_t> subfolder_flags(const std::vector<std::optional<std::string>>& paths,
                                                        bool show_hidden);

}  // namespace tw
