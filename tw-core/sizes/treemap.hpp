// The squarified treemap: one rectangle divided among sizes in rows that keep their cells
// near square, and a size tree laid out as nested rectangles with padding and a name strip.
// Pure geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/sizes/tree.hpp"

namespace tw {

struct TreemapCell {
  double x = 0, y = 0, width = 0, height = 0;
  std::size_t index = 0;  // the item's position in the sizes given
  friend bool operator==(const TreemapCell&, const TreemapCell&) = default;
};

struct TreemapLayoutOptions {
  std::size_t max_depth = 0;  // an item is divided only while its path is shorter
  double min_size = 0;        // the smallest width and height of a folder that is divided
  double padding = 0;
  double header_height = 0;
};

struct TreemapPlacement {
  std::vector<std::size_t> path;  // child indices from the laid-out node to the item
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const TreemapPlacement&, const TreemapPlacement&) = default;
};

// Items of size 0 get no cell; the others tile the rectangle.
[[nodiscard]] std::vector<TreemapCell> squarify_treemap(std::span<const std::uint64_t> sizes, double x, double y,
                                                        double width, double height);

// Every item before the items inside it; `path` is used as a stack and comes back as given.
void layout_treemap(const SizeNode& node, double x, double y, double width, double height,
                    std::vector<std::size_t>& path, const TreemapLayoutOptions& options,
                    std::vector<TreemapPlacement>& out);

}  // namespace tw
