// Where the gallery's tiles stand: square tiles of the row height in rows across the canvas,
// in left-to-right coordinates of the whole layout (the canvas mirrors them for right-to-left
// text and moves them by its scroll value).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

struct TileRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const TileRect&, const TileRect&) = default;
};

class TileGrid {
 public:
  static constexpr int kGap = 4;

  // A width below 1 counts as 1, a tile below 1 pixel as 1.
  TileGrid(int width, int tile, std::uint32_t count);

  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] std::uint32_t rows() const;
  [[nodiscard]] std::uint32_t count() const { return count_; }
  [[nodiscard]] double height() const;
  [[nodiscard]] TileRect rect_of(std::uint32_t index) const;
  // The tile under a point; none in the gaps, beside the last tile of a row and below the end.
  [[nodiscard]] std::optional<std::uint32_t> tile_at(double x, double y) const;
  // The tile of the row above (-1) or below (+1) whose centre lies nearest the tile's own; none
  // from the first row up or the last row down.
  [[nodiscard]] std::optional<std::uint32_t> nearest_in_adjacent_row(std::uint32_t from, int direction) const;
  // The tile of the row at height `y` (clamped into the layout) nearest to the centre `x`.
  [[nodiscard]] std::optional<std::uint32_t> nearest_at(double x, double y) const;
  // The tiles whose vertical centre lies in [top, top + height), in order.
  [[nodiscard]] std::vector<std::uint32_t> centred_in(double top, double height) const;
  // The tiles that meet a rectangle (one of zero size meets the tile it lies in).
  [[nodiscard]] std::vector<std::uint32_t> meeting(const TileRect& area) const;
  // The first and one past the last tile of the rows that meet [top, top + height).
  [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> span_of_rows(double top, double height) const;

 private:
  [[nodiscard]] double pitch() const { return tile_ + kGap; }
  [[nodiscard]] std::uint32_t row_of(std::uint32_t index) const { return index / std::uint32_t(columns_); }
  [[nodiscard]] std::uint32_t row_start(std::uint32_t row) const { return row * std::uint32_t(columns_); }
  [[nodiscard]] std::uint32_t row_end(std::uint32_t row) const;
  [[nodiscard]] std::uint32_t nearest_in_row(std::uint32_t row, double centre) const;

  int width_;
  int tile_;
  std::uint32_t count_;
  int columns_;
};

}  // namespace tw
