// The slot layout of a grouped view: every group starts a new line with its heading, and each
// slot shows a heading, a filler or one item.
// Hook: the folder listing owns the layout of grouped lists; this is the least the views need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// One run of consecutive items with the same group title (the grouping's own ItemGroup is the
// group of a single item).
struct SlotGroup {
  std::string key;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool collapsed = false;
  friend bool operator==(const SlotGroup&, const SlotGroup&) = default;
};

enum class SlotKind : std::uint8_t { Heading, HeadingRowFiller, Item, Filler };

struct SlotInfo {
  SlotKind kind = SlotKind::Item;
  std::uint32_t group = 0;
  std::uint32_t item = 0;    // item position, for Item
  std::uint32_t offset = 0;  // within the filler run, for fillers
};

struct GroupSlots {
  std::vector<SlotGroup> groups;
  std::vector<std::uint32_t> group_starts;
  std::uint32_t columns = 1;
  std::uint32_t heading_slots = 1;
  std::uint32_t total = 0;

  // Columns of 0 are a program fault.
  [[nodiscard]] static GroupSlots create(std::vector<SlotGroup> groups, std::uint32_t columns,
                                         std::uint32_t heading_slots);
  [[nodiscard]] std::optional<SlotInfo> slot_at(std::uint32_t slot) const;
  [[nodiscard]] std::optional<std::uint32_t> slot_of_item(std::uint32_t item) const;
  [[nodiscard]] std::optional<std::uint32_t> group_of_item(std::uint32_t item) const;
};

// Groups consecutive equal keys; collapsed when the key is in the set (never with inline headings).
template <typename Collapsed>
[[nodiscard]] std::vector<SlotGroup> group_runs(const std::vector<std::string>& keys, const Collapsed& collapsed,
                                                bool never_collapsed) {
  std::vector<SlotGroup> groups;
  for (std::uint32_t p = 0; p < keys.size(); ++p) {
    if (!groups.empty() && groups.back().key == keys[p]) {
      groups.back().end = p + 1;
      continue;
    }
    groups.push_back(SlotGroup{keys[p], p, p + 1, !never_collapsed && collapsed.contains(keys[p])});
  }
  return groups;
}

}  // namespace tw
