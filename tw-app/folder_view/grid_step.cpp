#include "tw-app/folder_view/grid_step.hpp"

namespace tw {

namespace {

// The visible positions around p, in display order (the groups' order).
std::optional<std::uint32_t> previous_visible(const GroupSlots& layout, std::uint32_t p) {
  const auto& groups = layout.groups();
  for (std::size_t i = groups.size(); i-- > 0;) {
    const SlotGroup& g = groups[i];
    if (g.collapsed || g.start >= g.end || g.start >= p) continue;
    return std::min(p - 1, g.end - 1);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> next_visible(const GroupSlots& layout, std::uint32_t p) {
  for (const SlotGroup& g : layout.groups()) {
    if (g.collapsed || g.start >= g.end || g.end <= p + 1) continue;
    return std::max(p + 1, g.start);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> first_visible(const GroupSlots& layout) {
  for (const SlotGroup& g : layout.groups())
    if (!g.collapsed && g.start < g.end) return g.start;
  return std::nullopt;
}

std::optional<std::uint32_t> last_visible(const GroupSlots& layout) {
  const auto& groups = layout.groups();
  for (std::size_t i = groups.size(); i-- > 0;)
    if (!groups[i].collapsed && groups[i].start < groups[i].end) return groups[i].end - 1;
  return std::nullopt;
}

GridTarget item_or_nothing(std::optional<std::uint32_t> position) {
  if (!position) return std::monostate{};
  return SlotItem{*position};
}

}  // namespace

GridTarget grouped_grid_step(const GroupSlots& layout, const GridFocus& focus, GridMove move, std::uint32_t column,
                             const RowMetrics& metrics) {
  const auto* item = std::get_if<SlotItem>(&focus);
  const SlotTarget from = item != nullptr ? SlotTarget(*item) : SlotTarget(std::get<SlotHeading>(focus));
  if (const auto* heading = std::get_if<SlotHeading>(&focus); heading != nullptr && heading->group >= layout.groups().size())
    return std::monostate{};
  switch (move) {
    case GridMove::Left: return item != nullptr ? item_or_nothing(previous_visible(layout, item->position)) : std::monostate{};
    case GridMove::Right: return item != nullptr ? item_or_nothing(next_visible(layout, item->position)) : std::monostate{};
    case GridMove::Up:
    case GridMove::Down: return layout.move_vertically(from, column, move == GridMove::Down);
    case GridMove::PageUp:
    case GridMove::PageDown: return layout.page_move(from, column, move == GridMove::PageDown, metrics);
    case GridMove::Home:
    case GridMove::End: {
      const std::optional<std::uint32_t> edge = move == GridMove::Home ? first_visible(layout) : last_visible(layout);
      if (item != nullptr && edge == item->position) return std::monostate{};
      return item_or_nothing(edge);
    }
  }
  return std::monostate{};
}

}  // namespace tw
