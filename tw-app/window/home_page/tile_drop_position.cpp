/*
 * Turns a drop point in the grid's coordinates into the pin to insert before. The grid's children
 * are listed in widget order, and a child under the point decides by its middle. Only when no
 * child is hit does the scan of the gaps run, and both ways of landing after a tile take the
 * following child's pin.
 */
#include "tw-app/window/home_page/tile_drop_position.hpp"

#include <algorithm>
#include <vector>

namespace tw {

namespace {

constexpr float kGapRightOfTile = 20;

// The tile's pin; none for a child that holds no tile.
std::optional<std::string> key_of(std::span<const HomeItem> items, GtkWidget* child) {
  const auto item = std::ranges::find(items, child, [](const HomeItem& i) { return GTK_WIDGET(i.child); });
  if (item == items.end()) return std::nullopt;
  return item->key;
}

// After the child at `at`: the next child's pin, or last.
std::optional<TileDropPlace> after(std::span<const HomeItem> items, const std::vector<GtkWidget*>& children,
                                   std::size_t at) {
  // An empty place means last; nullopt below means no place, because the next child has no item.
  if (at + 1 == children.size()) return TileDropPlace{};
  std::optional<std::string> next = key_of(items, children[at + 1]);
  if (!next) return std::nullopt;
  return TileDropPlace{std::move(next)};
}

}  // namespace

std::optional<TileDropPlace> tile_drop_place(GtkFlowBox* grid, std::span<const HomeItem> items, double x,
                                             double y) {
  std::vector<GtkWidget*> children;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(grid)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    children.push_back(c);
  const auto index_of = [&](GtkWidget* child) -> std::optional<std::size_t> {
    const auto at = std::ranges::find(children, child);
    if (at == children.end()) return std::nullopt;
    return std::size_t(at - children.begin());
  };
  if (GtkFlowBoxChild* under = gtk_flow_box_get_child_at_pos(grid, int(x), int(y))) {
    const std::optional<std::size_t> at = index_of(GTK_WIDGET(under));
    graphene_rect_t bounds;
    if (!at || !gtk_widget_compute_bounds(GTK_WIDGET(under), GTK_WIDGET(grid), &bounds)) return std::nullopt;
    // A tile at x 100, 80 wide, has its middle at 140: a drop at 140 goes before it, one at 141
    // after.
    if (x > bounds.origin.x + bounds.size.width / 2) return after(items, children, *at);
    std::optional<std::string> own = key_of(items, GTK_WIDGET(under));
    if (!own) return std::nullopt;
    return TileDropPlace{std::move(own)};
  }
  for (std::size_t at = 0; at < children.size(); ++at) {
    graphene_rect_t bounds;
    // A child without bounds is skipped here, so the others can still match.
    if (!gtk_widget_compute_bounds(children[at], GTK_WIDGET(grid), &bounds)) continue;
    const float right = bounds.origin.x + bounds.size.width;
    const bool in_row = bounds.origin.y <= y && y < bounds.origin.y + bounds.size.height;
    // A tile ending at 180 takes x from 180 up to, but not including, 200.
    if (in_row && right <= x && x < right + kGapRightOfTile) return after(items, children, at);
  }
  return TileDropPlace{};
}

}  // namespace tw
