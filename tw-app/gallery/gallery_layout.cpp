/*
 * Works out a grid of equal square tiles by arithmetic alone, storing no tile positions. The
 * column count is fixed at construction; rows, rectangles and hit tests follow from it, the tile
 * size and the gap. Lookups by point turn a coordinate into a row and column, while a lookup by
 * rectangle first narrows to whole rows and then tests their tiles. A changed width, tile size or
 * count needs a new grid.
 */
#include "tw-app/gallery/gallery_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw {

namespace {

// Whether [start, start + size) meets [cell, cell + cell_size); a size of 0 is a point.
bool meets(double start, double size, double cell, double cell_size) {
  // Both ends are half-open, so ranges that only touch do not meet.
  if (size > 0) return start < cell + cell_size && cell < start + size;
  return cell <= start && start < cell + cell_size;
}

}  // namespace

TileGrid::TileGrid(int width, int tile, std::uint32_t count)
    : width_(std::max(width, 1)), tile_(std::max(tile, 1)), count_(count) {
  // After the gap at the left edge, each column takes a tile and a gap: width 1000 with tile 200
  // gives 996 / 204 = 4 columns. The minimum of 1 keeps the divisions by columns_ valid on a
  // canvas narrower than a tile.
  columns_ = std::max(1, (width_ - kGap) / (tile_ + kGap));
}

std::uint32_t TileGrid::rows() const { return (count_ + std::uint32_t(columns_) - 1) / std::uint32_t(columns_); }

// Cuts the last row short: 10 tiles in 4 columns make 3 rows, and row 2 runs from 8 up to 10.
std::uint32_t TileGrid::row_end(std::uint32_t row) const { return std::min(count_, row_start(row + 1)); }

double TileGrid::height() const { return rows() == 0 ? 0.0 : kGap + rows() * pitch(); }

TileRect TileGrid::rect_of(std::uint32_t index) const {
  const std::uint32_t column = index % std::uint32_t(columns_);
  return TileRect{kGap + column * pitch(), kGap + row_of(index) * pitch(), double(tile_), double(tile_)};
}

std::optional<std::uint32_t> TileGrid::tile_at(double x, double y) const {
  if (!(x >= kGap) || !(y >= kGap)) return std::nullopt;  // NaN included
  const double column = std::floor((x - kGap) / pitch()), row = std::floor((y - kGap) / pitch());
  // Compared as doubles, before the conversion to an integer that a huge coordinate would not fit.
  if (column >= columns_ || row >= double(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  // A remainder past the tile's edge lies in the gap to its right or below it.
  if (x - kGap - column * pitch() >= tile_ || y - kGap - row * pitch() >= tile_) return std::nullopt;
  const double index = row * columns_ + column;
  if (index >= count_) return std::nullopt;
  return std::uint32_t(index);
}

std::uint32_t TileGrid::nearest_in_row(std::uint32_t row, double centre) const {
  std::uint32_t best = row_start(row);
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::uint32_t i = row_start(row); i < row_end(row); ++i) {
    const TileRect r = rect_of(i);
    const double distance = std::abs(r.x + r.width / 2 - centre);
    if (distance < best_distance) {  // the leftmost wins a tie
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

std::optional<std::uint32_t> TileGrid::nearest_in_adjacent_row(std::uint32_t from, int direction) const {
  if (from >= count_ || direction == 0) return std::nullopt;
  const std::uint32_t row = row_of(from);
  if (direction < 0 && row == 0) return std::nullopt;
  if (direction > 0 && row + 1 >= rows()) return std::nullopt;
  const TileRect r = rect_of(from);
  return nearest_in_row(direction < 0 ? row - 1 : row + 1, r.x + r.width / 2);
}

std::optional<std::uint32_t> TileGrid::nearest_at(double x, double y) const {
  if (count_ == 0) return std::nullopt;
  // Staying 1 below the height keeps y in the last row: 3 rows of pitch 204 are 616 high, and (615
  // - 4) / 204 rounds down to 2.
  const double clamped = std::isnan(y) ? 0.0 : std::clamp(y, 0.0, std::max(height() - 1, 0.0));
  const double row = std::floor(std::max(clamped - kGap, 0.0) / pitch());
  return nearest_in_row(std::min(std::uint32_t(row), rows() - 1), std::isnan(x) ? 0.0 : x);
}

std::vector<std::uint32_t> TileGrid::centred_in(double top, double height) const {
  std::vector<std::uint32_t> out;
  for (std::uint32_t row = 0; row < rows(); ++row) {
    const double centre = kGap + row * pitch() + tile_ / 2.0;
    if (centre < top) continue;
    if (centre >= top + height) break;
    for (std::uint32_t i = row_start(row); i < row_end(row); ++i) out.push_back(i);
  }
  return out;
}

std::vector<std::uint32_t> TileGrid::meeting(const TileRect& area) const {
  std::vector<std::uint32_t> out;
  const auto [first, end] = span_of_rows(area.y, area.height);
  for (std::uint32_t i = first; i < end; ++i) {
    const TileRect r = rect_of(i);
    if (meets(area.x, area.width, r.x, r.width) && meets(area.y, area.height, r.y, r.height)) out.push_back(i);
  }
  return out;
}

std::pair<std::uint32_t, std::uint32_t> TileGrid::span_of_rows(double top, double height) const {
  if (rows() == 0) return {0, 0};
  // Whole pitches: a row owns the gap above it.
  const double first = std::floor(std::max(top - kGap, 0.0) / pitch());
  // With pitch 204, top 300 and height 200 give rows 1 to 2: 296 / 204 and 496 / 204, rounded
  // down.
  const double last = std::floor(std::max(top + std::max(height, 0.0) - kGap, 0.0) / pitch());
  // The negated test gives the empty span for a NaN top as well as for one past the last row.
  if (!(first < rows())) return {count_, count_};
  const auto last_row = static_cast<std::uint32_t>(std::min<double>(last, rows() - 1));
  return {row_start(std::uint32_t(first)), row_end(last_row)};
}

}  // namespace tw
