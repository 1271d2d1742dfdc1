/*
 * Turns delimited bytes into a grid of UTF-8 cells cut to fixed limits. read_table_preview fetches
 * one byte more than the byte limit, and parse_table takes that extra byte as the sign of a cut
 * file. next_record moves the shared position past one record per call, so parse_table only loops
 * until the data or the row limit ends.
 */
#include "tw-core/preview/table_text.hpp"

#include <glib.h>

#include <algorithm>

#include "tw-core/preview/preview_file.hpp"

namespace tw {

namespace {

std::string cell_text(std::string_view bytes) {
  std::string text = lossy_utf8(bytes);
  // The limit counts characters, so the cut is found by character offset and never splits a
  // multi-byte sequence.
  if (g_utf8_strlen(text.c_str(), -1) > static_cast<glong>(kTableCellChars))
    text.resize(static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), kTableCellChars) - text.c_str()));
  return text;
}

// Splits one record from `at`; the fields are raw bytes with the quoting undone. Fields past
// the cell cut are read through but not kept: one field more than the cut tells that there were
// more.
std::vector<std::string> next_record(std::string_view data, std::size_t& at, char delimiter) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  bool field_start = true;
  const auto add = [&](char c) {
    // With a limit of 50, a 51st field is created but stays empty; its presence alone tells
    // parse_table that cells were dropped.
    if (fields.size() <= kTableCellLimit) fields.back() += c;
  };
  while (at < data.size()) {
    const char c = data[at];
    if (quoted) {
      ++at;
      if (c != '"') {
        add(c);
      } else if (at < data.size() && data[at] == '"') {
        // Inside quotes, delimiters and line ends are text, and "a""b" gives a"b.
        add('"');
        ++at;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++at;
      if (c == '\r' && at < data.size() && data[at] == '\n') ++at;
      return fields;
    }
    ++at;
    if (c == delimiter) {
      if (fields.size() <= kTableCellLimit) fields.emplace_back();
      field_start = true;
      continue;
    }
    if (c == '"' && field_start) {
      quoted = true;
      field_start = false;
      continue;
    }
    field_start = false;
    add(c);
  }
  return fields;
}

}  // namespace

std::optional<TablePreview> parse_table(std::string_view bytes, char delimiter) {
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  TablePreview table;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // A line with nothing on it is no record.
    if (bytes[at] == '\r' || bytes[at] == '\n') {
      ++at;
      continue;
    }
    std::vector<std::string> record = next_record(bytes, at, delimiter);
    // Tested after reading a further record, so exactly 500 rows followed by blank lines do not
    // count as truncated.
    if (table.rows.size() == kTableRowLimit) {
      table.truncated = true;
      break;
    }
    if (record.size() > kTableCellLimit) {
      table.truncated = true;
      record.resize(kTableCellLimit);
    }
    TableRow row;
    row.reserve(record.size());
    for (const std::string& field : record) row.push_back(cell_text(field));
    table.columns = std::max(table.columns, row.size());
    table.rows.push_back(std::move(row));
  }
  if (bytes.size() > kTableByteLimit) table.truncated = true;
  return table;
}

std::optional<TablePreview> read_table_preview(const std::string& path, char delimiter, GCancellable* cancellable) {
  UniqueFd fd = open_preview_file(path);
  if (!fd) return std::nullopt;
  std::optional<std::string> bytes = read_prefix(fd.get(), kTableByteLimit + 1);
  if (!bytes || g_cancellable_is_cancelled(cancellable)) return std::nullopt;
  return parse_table(*bytes, delimiter);
}

std::string column_letters(std::size_t number) {
  std::string letters;
  while (number > 0) {
    // There is no zero digit, hence the minus one: 28 gives B, then 27 / 26 = 1 gives A, reversed
    // to AB. Zero gives an empty string.
    letters += static_cast<char>('A' + (number - 1) % 26);
    number = (number - 1) / 26;
  }
  std::ranges::reverse(letters);
  return letters;
}

}  // namespace tw
