// The gallery's justified rows: every row runs from the left edge to the right edge, each photo
// keeps its aspect ratio, the photos of a row share one height near the target height. Pure
// geometry in canvas pixels (origin at the top-left, y downwards).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tw {

struct TileRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const TileRect&, const TileRect&) = default;
};

struct JustifiedRow {
  std::size_t start = 0, end = 0;  // photos [start, end)
  std::int32_t y = 0, height = 0;
  friend bool operator==(const JustifiedRow&, const JustifiedRow&) = default;
};

// A change of the photo list as a list model reports it, in positions of the old list.
struct PhotoListChange {
  std::size_t position = 0, removed = 0, added = 0;
};

struct LayoutPatch;

// Rounds halves away from zero and saturates at the i32 limits; NaN becomes 0.
[[nodiscard]] std::int32_t round_to_i32(double value);

struct JustifiedLayout {
  std::vector<TileRect> tiles;  // one per photo, in photo order
  std::vector<JustifiedRow> rows;
  std::int32_t height = 0;

  // An aspect ratio is width / height; a missing or unusable one counts as square. A short last
  // row stays at the target height unless `balance_last` asks to justify or merge it.
  [[nodiscard]] static JustifiedLayout compute(std::span<const std::optional<double>> aspects, std::int32_t width,
                                               std::int32_t target_height, std::int32_t gap, bool balance_last);

  // (first, last): first is the count of rows ending at or above `top`, last the count of rows
  // starting above `bottom`, never below first.
  [[nodiscard]] std::pair<std::size_t, std::size_t> rows_in_band(std::int32_t top, std::int32_t bottom) const;
  // The photo under a point; none in the gaps.
  [[nodiscard]] std::optional<std::size_t> tile_at(double x, double y) const;
  // The photo of the row above or below whose centre is nearest the photo's own; the left one
  // wins a tie.
  [[nodiscard]] std::optional<std::size_t> nearest_in_adjacent_row(std::size_t index, bool upward) const;
  // Lays out again only the photos before or after the rows [first_row, end_row) of `old`, which
  // keep their geometry (moved as a whole by the patch's shift); none when the change touches
  // them.
  [[nodiscard]] static std::optional<LayoutPatch> relayout_around(const JustifiedLayout& old, std::size_t first_row,
                                                                  std::size_t end_row,
                                                                  std::span<const std::optional<double>> aspects,
                                                                  PhotoListChange change, std::int32_t width,
                                                                  std::int32_t target_height, std::int32_t gap);
};

struct LayoutPatch {
  JustifiedLayout layout;
  std::int32_t shift = 0;  // how far the kept rows moved down
};

}  // namespace tw
