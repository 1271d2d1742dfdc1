/*
 * Turns a focused item or heading and a move into the place the focus goes next, or an empty
 * target when it stays put. Calls enter through grouped_grid_step, which turns away a heading past
 * the last group and then splits by flow: grids with columns for lines go to horizontal_step, the
 * others walk the items in order or leave rows and pages to GroupSlots. The helpers search the
 * groups in order, passing over collapsed and empty ones. No state is kept between calls; the
 * column comes in with each one.
 */
#include "tw-app/folder_view/grid_step.hpp"

namespace tw {

namespace {

// The visible positions around p, in display order (the groups' order).
std::optional<std::uint32_t> previous_visible(const GroupSlots& layout, std::uint32_t p) {
  // Groups must lie in ascending order with exclusive ends, so the first fit from the back is the
  // nearest. With groups 0-3, 3-5 (collapsed) and 5-9, p = 5 gives min(4, 2) = 2. For p = 0 the
  // start test rejects every group, so p - 1 never wraps.
  const auto& groups = layout.groups();
  for (std::size_t i = groups.size(); i-- > 0;) {
    const SlotGroup& g = groups[i];
    if (g.collapsed || g.start >= g.end || g.start >= p) continue;
    return std::min(p - 1, g.end - 1);
  }
  return std::nullopt;
}

// With the same groups, p = 2 skips 0-3, whose end is not past 3, and gives max(3, 5) = 5.
std::optional<std::uint32_t> next_visible(const GroupSlots& layout, std::uint32_t p) {
  for (const SlotGroup& g : layout.groups()) {
    if (g.collapsed || g.start >= g.end || g.end <= p + 1) continue;
    return std::max(p + 1, g.start);
  }
  return std::nullopt;
}

// Unlike next_visible, p itself counts, so an open group's heading finds its own first item. From
// a collapsed group the search runs on into a later one.
std::optional<std::uint32_t> first_visible_from(const GroupSlots& layout, std::uint32_t p) {
  for (const SlotGroup& g : layout.groups()) {
    if (g.collapsed || g.start >= g.end || g.end <= p) continue;
    return std::max(p, g.start);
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

GridTarget cross_or_nothing(const GroupSlots& layout, std::optional<std::uint32_t> from, std::uint32_t column,
                            bool forward) {
  if (!from) return std::monostate{};
  return item_or_nothing(grid_cross_step(layout, *from, column, forward));
}

// Lines are columns here: Left and Right cross them, Up and Down run through the items in order.
GridTarget horizontal_step(const GroupSlots& layout, const GridFocus& focus, GridMove move, std::uint32_t column) {
  if (const auto* heading = std::get_if<SlotHeading>(&focus)) {
    const std::uint32_t s = layout.groups()[heading->group].start;
    const std::optional<std::uint32_t> t = first_visible_from(layout, s);
    switch (move) {
      case GridMove::Right:
      case GridMove::PageDown: return cross_or_nothing(layout, t, column, true);
      case GridMove::Left:
      case GridMove::PageUp: return cross_or_nothing(layout, t, column, false);
      // Only the place of s in the order matters here, so this also works when the heading's own
      // group is collapsed or empty.
      case GridMove::Up: return item_or_nothing(previous_visible(layout, s));
      case GridMove::Down: return item_or_nothing(t);
      case GridMove::Home: return item_or_nothing(first_visible(layout));
      case GridMove::End: return item_or_nothing(last_visible(layout));
    }
    return std::monostate{};
  }
  const std::uint32_t p = std::get<SlotItem>(focus).position;
  std::optional<std::uint32_t> to;
  switch (move) {
    case GridMove::Right:
    case GridMove::PageDown: to = grid_cross_step(layout, p, column, true); break;
    case GridMove::Left:
    case GridMove::PageUp: to = grid_cross_step(layout, p, column, false); break;
    case GridMove::Up: to = previous_visible(layout, p); break;
    case GridMove::Down: to = next_visible(layout, p); break;
    case GridMove::Home: to = first_visible(layout); break;
    case GridMove::End: to = last_visible(layout); break;
  }
  // Home on the first item or End on the last finds the focused item itself, which counts as no
  // move.
  if (to == p) return std::monostate{};
  return item_or_nothing(to);
}

}  // namespace

bool move_keeps_column(const GroupSlots& layout, GridMove move) {
  // Page moves cross lines in both flows, so they need no look at the layout.
  if (move == GridMove::PageUp || move == GridMove::PageDown) return true;
  const bool horizontal = move == GridMove::Left || move == GridMove::Right;
  const bool vertical = move == GridMove::Up || move == GridMove::Down;
  return layout.flows_horizontally() ? horizontal : vertical;
}

GridTarget grouped_grid_step(const GroupSlots& layout, const GridFocus& focus, GridMove move, std::uint32_t column,
                             const RowMetrics& metrics) {
  const auto* item = std::get_if<SlotItem>(&focus);
  const SlotTarget from = item != nullptr ? SlotTarget(*item) : SlotTarget(std::get<SlotHeading>(focus));
  // The steps below index the groups by this number without a check, so the test must come first.
  if (const auto* heading = std::get_if<SlotHeading>(&focus); heading != nullptr && heading->group >= layout.groups().size())
    return std::monostate{};
  // With a single slot per line there is no run inside a line, and the ordinary steps below serve:
  // Left and Right go to the previous and next item.
  if (layout.flows_horizontally() && layout.columns() > 1) return horizontal_step(layout, focus, move, column);
  switch (move) {
    case GridMove::Left: return item != nullptr ? item_or_nothing(previous_visible(layout, item->position)) : std::monostate{};
    case GridMove::Right: return item != nullptr ? item_or_nothing(next_visible(layout, item->position)) : std::monostate{};
    case GridMove::Up:
    // These can land on a heading as well as on an item, unlike the horizontal steps, which only
    // reach items.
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
