#include "tw-app/folder_view/group_slots.hpp"

#include <glib.h>

#include <algorithm>

namespace tw {

GroupSlots GroupSlots::create(std::vector<SlotGroup> groups, std::uint32_t columns, std::uint32_t heading_slots) {
  if (columns == 0) g_error("a slot layout has at least one column");
  GroupSlots layout;
  layout.columns = columns;
  layout.heading_slots = heading_slots;
  std::uint64_t total = 0;
  for (const SlotGroup& g : groups) {
    layout.group_starts.push_back(std::uint32_t(std::min<std::uint64_t>(total, G_MAXUINT32)));
    std::uint64_t shown = g.collapsed ? 0 : g.end - g.start;
    std::uint64_t span = columns * ((heading_slots + shown + columns - 1) / columns);
    total += span;
  }
  layout.total = std::uint32_t(std::min<std::uint64_t>(total, G_MAXUINT32));
  layout.groups = std::move(groups);
  return layout;
}

std::optional<SlotInfo> GroupSlots::slot_at(std::uint32_t slot) const {
  if (slot >= total || groups.empty()) return std::nullopt;
  auto it = std::upper_bound(group_starts.begin(), group_starts.end(), slot);
  std::uint32_t g = std::uint32_t(it - group_starts.begin()) - 1;
  std::uint32_t o = slot - group_starts[g];
  const SlotGroup& group = groups[g];
  if (o == 0) return SlotInfo{SlotKind::Heading, g, 0, 0};
  if (o < heading_slots) return SlotInfo{SlotKind::HeadingRowFiller, g, 0, o - 1};
  std::uint32_t shown = group.collapsed ? 0 : group.end - group.start;
  if (o - heading_slots < shown) return SlotInfo{SlotKind::Item, g, group.start + (o - heading_slots), 0};
  return SlotInfo{SlotKind::Filler, g, 0, o - heading_slots - shown};
}

std::optional<std::uint32_t> GroupSlots::group_of_item(std::uint32_t item) const {
  auto it = std::upper_bound(groups.begin(), groups.end(), item,
                             [](std::uint32_t p, const SlotGroup& g) { return p < g.end; });
  if (it == groups.end() || it->start > item) return std::nullopt;
  return std::uint32_t(it - groups.begin());
}

std::optional<std::uint32_t> GroupSlots::slot_of_item(std::uint32_t item) const {
  auto g = group_of_item(item);
  if (!g || groups[*g].collapsed) return std::nullopt;
  return group_starts[*g] + heading_slots + (item - groups[*g].start);
}

}  // namespace tw
