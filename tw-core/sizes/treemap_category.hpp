// The colour family of a disk-usage treemap cell: its node in the size tree, by kind and by the
// file kind of its name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/sizes/treemap.hpp"

namespace tw {

enum class TreemapCategory : std::uint8_t {
  Folder = 0,
  Picture = 1,
  Video = 2,
  Audio = 3,
  Document = 4,
  Archive = 5,
  Program = 6,
  SmallerFiles = 7,
};

// The cell with its category, or none when its path leads out of the tree (the cell is dropped).
[[nodiscard]] std::optional<std::pair<TreemapPlacement, TreemapCategory>> treemap_cell_category(const SizeNode& shown,
                                                                                           TreemapPlacement cell);

}  // namespace tw
