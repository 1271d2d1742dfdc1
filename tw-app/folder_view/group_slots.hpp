// The slots of a grouped grid: each group gives a heading (with its filler cells), its items
// and fillers up to the end of its last row, so that groups never share a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tw {

class FolderModel;

struct SlotGroup {
  std::string key;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool collapsed = false;
};

struct SlotHeading {
  std::uint32_t group;
  friend bool operator==(const SlotHeading&, const SlotHeading&) = default;
};
struct SlotHeadingFiller {
  std::uint32_t group;
  friend bool operator==(const SlotHeadingFiller&, const SlotHeadingFiller&) = default;
};
struct SlotItem {
  std::uint32_t position;
  friend bool operator==(const SlotItem&, const SlotItem&) = default;
};
struct SlotFiller {
  std::uint32_t group;
  friend bool operator==(const SlotFiller&, const SlotFiller&) = default;
};
struct SlotPastEnd {
  friend bool operator==(const SlotPastEnd&, const SlotPastEnd&) = default;
};
using SlotKind = std::variant<SlotHeading, SlotHeadingFiller, SlotItem, SlotFiller, SlotPastEnd>;

// A heading (its group number) or an item (its position).
using SlotTarget = std::variant<std::monostate, SlotHeading, SlotItem>;

struct ItemsChange {
  std::uint32_t position = 0, removed = 0, added = 0;
};

struct RowMetrics {
  double page_height = 0;
  int item_row_height = 0;
  int heading_row_height = 0;
};

class GroupSlots {
 public:
  // A grid that flows horizontally has columns for lines: `columns` is then the slots down one.
  GroupSlots(std::vector<SlotGroup> groups, std::uint32_t columns, std::uint32_t heading_span,
             bool flows_horizontally = false);

  [[nodiscard]] SlotKind slot(std::uint32_t index) const;
  [[nodiscard]] std::optional<std::pair<std::string, std::uint32_t>> filler_identity(std::uint32_t index) const;
  [[nodiscard]] static bool same_slot(const GroupSlots& old_slots, const GroupSlots& new_slots,
                                      std::optional<ItemsChange> change, std::uint32_t a, std::uint32_t b);
  [[nodiscard]] std::optional<std::uint32_t> row_of(const SlotTarget& target) const;
  [[nodiscard]] std::optional<std::uint32_t> column_of(std::uint32_t position) const;
  [[nodiscard]] std::optional<std::uint32_t> item_in_row(std::uint32_t row, std::uint32_t column) const;
  [[nodiscard]] SlotTarget move_vertically(const SlotTarget& from, std::uint32_t column, bool down) const;
  [[nodiscard]] std::optional<std::uint32_t> item_below(std::uint32_t position, std::uint32_t column, bool down) const;
  [[nodiscard]] SlotTarget page_move(const SlotTarget& from, std::uint32_t column, bool down,
                                     const RowMetrics& metrics) const;
  [[nodiscard]] bool position_is_shown(std::uint32_t position) const;

  [[nodiscard]] std::uint32_t total() const { return total_; }
  [[nodiscard]] const std::vector<SlotGroup>& groups() const { return groups_; }
  [[nodiscard]] std::uint32_t columns() const { return columns_; }
  [[nodiscard]] std::uint32_t heading_span() const { return heading_span_; }
  [[nodiscard]] bool flows_horizontally() const { return flows_horizontally_; }
  [[nodiscard]] std::uint32_t heading_slot(std::uint32_t group) const { return heading_slots_.at(group); }
  [[nodiscard]] std::optional<std::uint32_t> slot_of_item(std::uint32_t position) const;
  [[nodiscard]] std::optional<std::uint32_t> group_of_position(std::uint32_t position) const;

 private:
  [[nodiscard]] SlotTarget step_rows(std::uint32_t row, std::uint32_t column, bool down, bool headings) const;

  std::vector<SlotGroup> groups_;
  std::vector<std::uint32_t> heading_slots_;
  std::uint32_t columns_;
  std::uint32_t heading_span_;
  bool flows_horizontally_;
  std::uint32_t total_ = 0;
};

// Across the lines of a grid that flows horizontally: the item at the kept column on the nearest
// line after (before) the item's line. Never a heading; nothing for an item of a collapsed group.
[[nodiscard]] std::optional<std::uint32_t> grid_cross_step(const GroupSlots& layout, std::uint32_t position,
                                                           std::uint32_t column, bool forward);

// A name's key for prefix tests: composed (NFC) and lower-cased.
[[nodiscard]] std::string prefix_key(std::string_view text);
// The same search over keys made beforehand with prefix_key (none where a row holds no item).
[[nodiscard]] std::optional<std::uint32_t> find_item_by_prefix(const GroupSlots* groups,
                                                               const std::vector<std::optional<std::string>>& keys,
                                                               std::string_view prefix,
                                                               std::optional<std::uint32_t> current,
                                                               bool from_current);
// Type-to-select: the next item whose composed, lower-cased name begins with the prefix.
[[nodiscard]] std::optional<std::uint32_t> find_item_by_prefix(const GroupSlots* groups, const FolderModel& model,
                                                               std::string_view prefix,
                                                               std::optional<std::uint32_t> current,
                                                               bool from_current);

}  // namespace tw
