// Reading the first rows of a comma- or tab-separated file for its preview: at most 4 MiB,
// 500 rows of 50 cells of 256 characters; refused when it holds a NUL byte.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::size_t kTableByteLimit = 4'194'304;
inline constexpr std::size_t kTableRowLimit = 500;
inline constexpr std::size_t kTableCellLimit = 50;
inline constexpr std::size_t kTableCellChars = 256;

using TableRow = std::vector<std::string>;

struct TablePreview {
  std::vector<TableRow> rows;
  std::size_t columns = 0;
  bool truncated = false;
};

// The records of bytes already read (at most the limit plus one byte): quoted fields with
// doubled quotes, records ending at CR, LF or CR LF, blank lines passed over, no header.
[[nodiscard]] std::optional<TablePreview> parse_table(std::string_view bytes, char delimiter);
// Blocking: run off the main thread.
[[nodiscard]] std::optional<TablePreview> read_table_preview(const std::string& path, char delimiter,
                                                             GCancellable* cancellable);
// The spreadsheet name of the column numbered from 1: A ... Z, AA, AB ...
[[nodiscard]] std::string column_letters(std::size_t number);

}  // namespace tw
