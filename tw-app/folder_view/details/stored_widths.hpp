// Column widths as the settings store them, kept apart from the settings' own headers so the
// views need not include the whole settings model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tw {

// The details view's columns, Name (0) to Tags (12).
inline constexpr std::size_t kDetailsColumnCount = 13;

// Logical widths at 100 % text by settings field, in the settings' order: name, modified,
// parent_uri, file_type, size, created, extension, owner, permissions, git_status, tags.
inline constexpr std::size_t kWidthFieldCount = 11;
using StoredColumnWidths = std::array<std::optional<std::uint32_t>, kWidthFieldCount>;

struct ColumnWidths;
[[nodiscard]] StoredColumnWidths stored_column_widths(const ColumnWidths& widths);
[[nodiscard]] ColumnWidths column_widths_of(const std::vector<std::pair<std::size_t, std::uint32_t>>& saved);

}  // namespace tw
