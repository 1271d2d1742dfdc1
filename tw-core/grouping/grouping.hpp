// Sort keys and groups of items: the details columns and extra sort keys, the grouping of a
// folder model, and the groups that names, sizes and dates fall into.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glib.h>

namespace tw {

enum class Column : std::uint8_t {
  Name = 0, Modified = 1, FolderPath = 2, OriginalLocation = 3, Deleted = 4, Type = 5, Size = 6,
  Created = 7, Extension = 8, Owner = 9, Permissions = 10, GitStatus = 11, Tags = 12,
};
enum class Role : std::uint8_t {
  Created = 0, Accessed = 1, Extension = 2, Permissions = 3, Owner = 4, Group = 5,
  LinkTarget = 6, Taken = 7, FreeSpace = 8, FileSystem = 9, PercentFull = 10,
  NetworkLocation = 11,
};
enum class Direction : std::uint8_t { Ascending = 0, Descending = 1 };

struct SortState {
  std::variant<Column, Role> by = Column::Name;
  Direction direction = Direction::Ascending;
  friend bool operator==(const SortState&, const SortState&) = default;
};

enum class GroupBy : std::uint8_t {
  None = 0, Name = 1, Modified = 2, Type = 3, Size = 4, Created = 5, SortKey = 6,
  FreeSpace = 7, FileSystem = 8, PercentFull = 9,
};

struct Grouping {
  SortState sort;
  GroupBy by = GroupBy::None;
  friend bool operator==(const Grouping&, const Grouping&) = default;
};

[[nodiscard]] std::string_view column_id(Column column) noexcept;
[[nodiscard]] std::optional<Column> column_from_id(std::string_view id) noexcept;
// The columns a stored list of ids lets the user choose, in its order, repeats kept: unknown ids
// and the columns only some places show (folder, original location, deleted, Git) are skipped.
[[nodiscard]] std::vector<Column> column_kinds_from_ids(std::span<const std::string> ids);
[[nodiscard]] std::string_view role_word(Role role) noexcept;
[[nodiscard]] std::optional<Role> role_from_word(std::string_view word) noexcept;
[[nodiscard]] std::string_view group_by_word(GroupBy by) noexcept;
[[nodiscard]] std::optional<GroupBy> group_by_from_word(std::string_view word) noexcept;

struct ItemGroup {
  std::string label;
  std::optional<std::string> sort_text;
  std::int64_t order = 0;
  friend bool operator==(const ItemGroup&, const ItemGroup&) = default;
};

struct GroupClock {
  std::int64_t tomorrow = 0, today = 0, yesterday = 0, this_week = 0, last_week = 0,
               this_month = 0, last_month = 0, this_year = 0;
  friend bool operator==(const GroupClock&, const GroupClock&) = default;
};

struct GroupClocks {
  GroupClock clock;
  std::vector<std::pair<std::int64_t, std::uint8_t>> dates;  // ascending local midnights
  std::uint8_t before_first = 14;
  friend bool operator==(const GroupClocks&, const GroupClocks&) = default;

  [[nodiscard]] static std::optional<GroupClocks> now();
  [[nodiscard]] static std::optional<GroupClocks> at(GDateTime* now, int week_start);
  // The day range (0 to 14) of a time by the table; 15 for no time.
  [[nodiscard]] std::uint8_t day_range_of(std::optional<std::int64_t> time) const;
};

struct CalendarDate {
  int year = 0, month = 0, day = 0;
};

[[nodiscard]] std::string_view day_range_label_id(std::uint8_t range) noexcept;
[[nodiscard]] ItemGroup day_range_group(std::optional<std::int64_t> time, const GroupClocks& clocks);
[[nodiscard]] ItemGroup clock_date_group(const GroupClock& clock, std::optional<std::int64_t> time);
// `bytes` none: a folder not scanned (or a file without a size when `is_folder` is false).
[[nodiscard]] ItemGroup size_group(bool is_folder, bool scanned, std::optional<std::uint64_t> bytes);
[[nodiscard]] int name_range(std::string_view name);
[[nodiscard]] ItemGroup name_range_group(std::string_view name);
[[nodiscard]] ItemGroup initial_letter_group(std::string_view lowercase_name);
[[nodiscard]] ItemGroup sorted_group(std::string label);
[[nodiscard]] ItemGroup plain_group(std::string label);
[[nodiscard]] int day_range(CalendarDate today, int week_start, CalendarDate date);
[[nodiscard]] int locale_week_start();
[[nodiscard]] int week_start_of_locale(std::string_view locale);

}  // namespace tw
