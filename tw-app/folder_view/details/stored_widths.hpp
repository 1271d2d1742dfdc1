// Column widths as the settings store them, without the settings' own types (whose column
// enumeration shares its name with the listing's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tw {

// Logical widths at 100 % text by settings field, in the settings' order: name, modified,
// parent_uri, file_type, size, created, extension, owner, permissions, git_status, tags.
inline constexpr std::size_t kWidthFieldCount = 11;
using StoredColumnWidths = std::array<std::optional<std::uint32_t>, kWidthFieldCount>;

struct ColumnWidths;
[[nodiscard]] StoredColumnWidths stored_column_widths(const ColumnWidths& widths);
[[nodiscard]] ColumnWidths column_widths_of(const std::vector<std::pair<std::size_t, std::uint32_t>>& saved);

}  // namespace tw
