// What the treemap view shows, without GTK: the cells of the shown folder with their colour
// slots, the name labels worth placing, the pixels of one texture, and the texts of a node.
#pragma once

#include <glib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/theme/swatch_colour.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/sizes/treemap.hpp"

namespace tw {

using TreemapPath = std::vector<std::size_t>;

struct TreemapViewCell {
  TreemapPath path;  // from the shown folder; its length is the cell's depth
  double x = 0, y = 0, width = 0, height = 0;
  std::uint8_t slot = 0;
  friend bool operator==(const TreemapViewCell&, const TreemapViewCell&) = default;
};

// The eight slot colours in slot order, then edge, hover and selected.
inline constexpr std::size_t kTreemapSlots = 8;
inline constexpr std::size_t kTreemapEdge = 8, kTreemapHover = 9, kTreemapSelected = 10;
using TreemapPalette = std::array<Rgba8, 11>;

struct TreemapLabel {
  std::string text;
  double x = 0, y = 0, width = 0, height = 0;
  double area = 0;
};

inline constexpr TreemapLayoutOptions kTreemapViewLayout{6, 10, 3, 18};
inline constexpr std::size_t kTreemapMaxLabels = 80;

// The node a path leads to from `start`, or none when an index leaves the tree.
[[nodiscard]] const SizeNode* resolve_size_path(const SizeNode& start, const TreemapPath& path);

// The shown folder laid out in width x height, each cell with its colour slot.
[[nodiscard]] std::vector<TreemapViewCell> treemap_view_cells(const SizeNode& shown, double width, double height);
// The names worth placing on the cells, largest cells first, at most 80.
[[nodiscard]] std::vector<TreemapLabel> treemap_view_labels(const SizeNode& shown,
                                                            const std::vector<TreemapViewCell>& cells);

// Painted bytes in GLib's memory, so that a texture takes them without a copy. A fresh buffer
// comes zeroed from the system; the buffer of the last picture, once let go, is painted again
// instead (`stale`), which spares the system's zeroing of every page.
class TreemapPixels {
 public:
  explicit TreemapPixels(std::size_t size);
  TreemapPixels() = default;
  TreemapPixels(TreemapPixels&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)),
        stale_(std::exchange(other.stale_, false)) {}
  TreemapPixels& operator=(TreemapPixels&& other) noexcept;
  ~TreemapPixels();
  [[nodiscard]] std::uint8_t* data() { return bytes_; }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool stale() const { return stale_; }
  [[nodiscard]] std::uint8_t operator[](std::size_t at) const { return bytes_[at]; }
  // The bytes as GBytes, owned by them from now on; freed, they become the next picture's.
  [[nodiscard]] GBytes* take_bytes();

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  bool stale_ = false;
};

// Lets go of the buffer kept for the next picture (when the last treemap closes).
void drop_spare_treemap_pixels();

// W x H premultiplied RGBA bytes: every cell filled in its (lightened) slot colour with an edge
// line on its right and bottom, then the selected and hovered outlines.
[[nodiscard]] TreemapPixels paint_treemap(const std::vector<TreemapViewCell>& cells,
                                                      const TreemapPalette& palette, int width, int height,
                                                      double scale, const std::optional<TreemapPath>& hover,
                                                      const std::optional<TreemapPath>& selected);

// The last cell holding the point: the deepest, since a folder's items follow it.
[[nodiscard]] std::optional<TreemapPath> treemap_hit(const std::vector<TreemapViewCell>& cells, double x, double y);

[[nodiscard]] std::string node_display_name(const SizeNode& node);
[[nodiscard]] std::string percent_text(std::uint64_t part, std::uint64_t total);
[[nodiscard]] std::string size_with_percent_text(std::uint64_t size, std::uint64_t total);

}  // namespace tw
