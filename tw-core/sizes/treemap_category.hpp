// The colour family of a disk-usage treemap cell: its node in the size tree, by kind and by the
// file kind of its name.
// Hook: the disk-usage window's size tree and treemap view are not built yet; `SizeTree` and
// `TreemapCell` hold only what the category needs, and grow in place with that window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct SizeTree {
  enum Kind : std::uint8_t { kFolder = 0, kFile = 1, kSmallerFiles = 2 };  // 2 and above: a group
  std::string name;
  std::vector<SizeTree> children;
  std::uint8_t kind = kFolder;
};

struct TreemapCell {
  std::vector<std::size_t> path;  // child indices from the shown node to the cell's node
  double x = 0, y = 0, width = 0, height = 0;
};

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
[[nodiscard]] std::optional<std::pair<TreemapCell, TreemapCategory>> treemap_cell_category(const SizeTree& shown,
                                                                                           TreemapCell cell);

}  // namespace tw
