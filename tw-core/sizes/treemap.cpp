/*
 * Divides a rectangle among sizes and applies that division to a size tree, level by level.
 * squarify_treemap sorts the sizes, scales them to areas and cuts strips off the free rectangle
 * until the items are placed; its index field leads each cell back to the caller's order.
 * layout_treemap runs it on a node's children and recurses into folders that are large enough,
 * appending to one output vector and sharing one path stack.
 */
#include "tw-core/sizes/treemap.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tw {

namespace {

// A strip along side has thickness sum / side, and an item of area a takes a length of a * side /
// sum. The worst shape is therefore at the largest or the smallest item. Side 4 with areas 6 and 2
// gives cells 3 by 2 and 1 by 2, so the result is 2.
double worst_ratio(double side, double sum, double largest, double smallest) {
  if (side <= 0 || sum <= 0) return std::numeric_limits<double>::infinity();
  const double s2 = side * side;
  return std::max(s2 * largest / (sum * sum), (sum * sum) / (s2 * smallest));
}

}  // namespace

std::vector<TreemapCell> squarify_treemap(std::span<const std::uint64_t> sizes, double x, double y, double width,
                                          double height) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i] != 0) order.push_back(i);
  // Stable, so equal sizes keep the caller's order and the layout is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  double sum = 0;
  for (std::size_t i : order) sum += static_cast<double>(sizes[i]);
  std::vector<TreemapCell> cells;
  // The negated comparisons also turn away a NaN width or height.
  if (!(sum > 0) || !(width * height > 0)) return cells;
  const double scale = width * height / sum;
  std::vector<double> areas;
  areas.reserve(order.size());
  for (std::size_t i : order) areas.push_back(static_cast<double>(sizes[i]) * scale);
  cells.reserve(order.size());

  double w = width, h = height;
  std::size_t next = 0;
  while (next < order.size()) {
    const double side = std::min(w, h);
    std::size_t end = next + 1;
    double row_sum = areas[next], largest = areas[next], smallest = areas[next];
    while (end < order.size()) {
      const double a = areas[end];
      const double with = worst_ratio(side, row_sum + a, std::max(largest, a), std::min(smallest, a));
      // A tie still joins the row. Areas 6, 6, 4 on side 4: 6 alone gives 2.67, both sixes 1.5,
      // adding 4 gives 4, so the row closes with two cells of 3 by 2.
      if (with > worst_ratio(side, row_sum, largest, smallest)) break;
      row_sum += a;
      largest = std::max(largest, a);
      smallest = std::min(smallest, a);
      ++end;
    }
    const bool last_row = end == order.size();
    if (w >= h) {
      // The last row takes the whole remaining width, so rounding leaves no gap; min keeps earlier
      // rows from making w negative.
      const double thickness = last_row ? w : std::min(row_sum / h, w);
      double cy = y;
      for (std::size_t k = next; k < end; ++k) {
        // The row's last cell runs to the edge instead of using its own area, which absorbs
        // rounding.
        const double length = k + 1 == end ? y + h - cy : areas[k] / thickness;
        cells.push_back({x, cy, thickness, length, order[k]});
        cy += length;
      }
      x += thickness;
      w -= thickness;
    } else {
      const double thickness = last_row ? h : std::min(row_sum / w, h);
      double cx = x;
      for (std::size_t k = next; k < end; ++k) {
        const double length = k + 1 == end ? x + w - cx : areas[k] / thickness;
        cells.push_back({cx, y, length, thickness, order[k]});
        cx += length;
      }
      y += thickness;
      h -= thickness;
    }
    next = end;
  }
  return cells;
}

void layout_treemap(const SizeNode& node, double x, double y, double width, double height,
                    std::vector<std::size_t>& path, const TreemapLayoutOptions& options,
                    std::vector<TreemapPlacement>& out) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(node.children.size());
  for (const auto& child : node.children) sizes.push_back(child.size);
  for (const TreemapCell& cell : squarify_treemap(sizes, x, y, width, height)) {
    path.push_back(cell.index);
    // Stores a copy of path, so the later push and pop do not alter it.
    out.push_back({path, cell.x, cell.y, cell.width, cell.height});
    const SizeNode& child = node.children[cell.index];
    // path already includes this item: from an empty path, max_depth 1 places the children and
    // divides none.
    if (cell.width >= options.min_size && child.kind == SizeNodeKind::Folder && path.size() < options.max_depth &&
        cell.height >= options.min_size) {
      const double ix = cell.x + options.padding;
      double iy = cell.y + options.padding;
      const double iw = cell.width - 2 * options.padding;
      double ih = cell.height - 2 * options.padding;
      if (iw > 0 && ih > 0) {
        // The strip must leave twice its height: with a header of 16, a height of 48 keeps 32,
        // while 47 gets no strip.
        if (options.header_height > 0 && ih >= 3 * options.header_height) {
          iy += options.header_height;
          ih -= options.header_height;
        }
        layout_treemap(child, ix, iy, iw, ih, path, options, out);
      }
    }
    path.pop_back();
  }
}

}  // namespace tw
