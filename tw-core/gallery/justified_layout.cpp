/*
 * Lays photos out in rows that fill the width and answers geometric questions about the result.
 * Builder gathers photos until they fill a row at the target height, then decides whether the last
 * one belongs to this row or starts the next. The rows it appends are in photo order and run down
 * the canvas, which lets the queries find them by binary search through count_rows.
 * relayout_around reuses a block of old rows and has compute lay out only the photos on one side
 * of it. Positions are added in 64 bits and saturated to 32, so an extremely long gallery does not
 * wrap around.
 */
#include "tw-core/gallery/justified_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw {

namespace {

// Ratios outside these bounds are laid out as the bound, so a 10:1 panorama gets the tile of a 5:1
// photo.
constexpr double kMinRatio = 0.25, kMaxRatio = 5.0;
// A last row taller than this many target heights is merged into the row above it.
constexpr double kLastRowStretch = 1.5;

std::int32_t saturate(std::int64_t value) {
  return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

// A missing, infinite, NaN, zero or negative ratio becomes 1. Every result is at least 0.25, so
// the sum over a row with photos is positive.
double usable_ratio(const std::optional<double>& aspect) {
  const double ratio = aspect && std::isfinite(*aspect) && *aspect > 0 ? *aspect : 1.0;
  return std::clamp(ratio, kMinRatio, kMaxRatio);
}

// The working state of one layout. ratios must be filled before build is called; build sizes
// out.tiles to match, and the row methods then write tiles by photo index.
struct Builder {
  std::vector<double> ratios;
  std::int64_t width, target, gap;
  JustifiedLayout out;

  [[nodiscard]] double sum(std::size_t start, std::size_t end) const {
    double s = 0;
    for (std::size_t i = start; i < end; ++i) s += ratios[i];
    return s;
  }
  // The width left for photos once the gaps between them are taken off. count must be at least 1,
  // as count - 1 is unsigned.
  [[nodiscard]] double room(std::size_t count) const { return double(width) - double(count - 1) * double(gap); }

  // Makes a row that spans the width: each photo gets a share of the room in proportion to its
  // ratio, while the height is given by the caller and rounded separately. Neither falls below one
  // pixel.
  void justified(std::size_t start, std::size_t end, std::int32_t y, double height) {
    const std::int32_t h = std::max(round_to_i32(height), 1);
    const std::size_t m = end - start;
    const double s = std::max(sum(start, end), std::numeric_limits<double>::min());
    const std::int64_t room = saturate(width - std::int64_t(m - 1) * gap);
    // Edges come from the rounded running sum, so the last photo ends on the width.
    double running = 0;
    std::int64_t previous = 0;
    for (std::size_t j = 0; j < m; ++j) {
      running += ratios[start + j] / s * double(room);
      // Edges are measured without gaps, and j gaps are added back for x. With width 100, no gap
      // and three equal photos the edges are 33, 67 and 100, so the widths are 33, 34 and 33 and
      // no pixel is lost.
      const std::int64_t edge = round_to_i32(running);
      out.tiles[start + j] = TileRect{saturate(previous + std::int64_t(j) * gap), y,
                                      saturate(std::max<std::int64_t>(1, edge - previous)), h};
      previous = edge;
    }
    out.rows.push_back(JustifiedRow{start, end, y, h});
  }

  // Makes a row at exactly the target height that may end before the right edge. A single photo is
  // still cut to the full width.
  void unjustified(std::size_t start, std::size_t end, std::int32_t y) {
    const auto h = std::int32_t(target);
    std::int64_t x = 0;
    for (std::size_t i = start; i < end; ++i) {
      const std::int64_t w = std::min<std::int64_t>(round_to_i32(ratios[i] * double(h)), width);
      out.tiles[i] = TileRect{saturate(x), y, saturate(std::max<std::int64_t>(w, 1)), h};
      x += w + gap;
    }
    out.rows.push_back(JustifiedRow{start, end, y, h});
  }

  // Depends on the last row pushed, so each row has to be in out.rows before the next one is
  // placed.
  [[nodiscard]] std::int32_t next_y() const {
    if (out.rows.empty()) return 0;
    const JustifiedRow& last = out.rows.back();
    return saturate(std::int64_t(last.y) + last.height + gap);
  }

  // With width 1000, target 200, no gap and ratios of 1.5, the fourth photo is the first to fill
  // the row. Keeping it gives a height of 167, leaving it out gives 222. As 222 is nearer to 200,
  // the row closes with three photos and the fourth starts the next row.
  void build(bool balance_last) {
    const std::size_t n = ratios.size();
    out.tiles.assign(n, TileRect{});
    const auto t = double(target);
    std::size_t start = 0;
    while (start < n) {
      const std::int32_t y = next_y();
      double s = 0;
      std::size_t j = start;
      bool closed = false;
      for (; j < n; ++j) {
        s += ratios[j];
        const std::size_t k = j - start + 1;
        const double a = room(k);
        // At the target height the photos so far do not reach the right edge yet, so the row takes
        // another one.
        if (s * t < a) continue;
        const double with = a / s;
        // A photo that fills the row alone has to stay: leaving it out would make an empty row and
        // divide by zero below.
        if (k == 1) {
          justified(start, j + 1, y, with);
          start = j + 1;
        } else {
          // One photo fewer also means one gap fewer, hence the gap added back to the room.
          const double without = (a + double(gap)) / (s - ratios[j]);
          // Logarithms compare by factor, so half and double the target count as equally far off.
          // On a tie the photo stays in the row.
          if (std::abs(std::log(without / t)) < std::abs(std::log(with / t))) {
            justified(start, j, y, without);
            // Photo j is looked at again as the first of the next row. The loop still advances,
            // because the row just closed holds at least one photo.
            start = j;
          } else {
            justified(start, j + 1, y, with);
            start = j + 1;
          }
        }
        closed = true;
        break;
      }
      if (closed) continue;
      // The photos ran out before the row was full.
      if (!balance_last) {
        unjustified(start, n, y);
      } else {
        // The height at which the leftover photos would fill the width. With a target of 200, up
        // to 300 is accepted; beyond that the photos join the row above, or stay unjustified when
        // there is none.
        const double h = room(n - start) / std::max(s, std::numeric_limits<double>::min());
        if (h <= kLastRowStretch * t) {
          justified(start, n, y, h);
        } else if (out.rows.empty()) {
          unjustified(start, n, y);
        } else {
          // Copied, since pop_back destroys the row. The merged row starts at the same photo and
          // the same y, and its tiles overwrite those of the earlier row.
          const JustifiedRow earlier = out.rows.back();
          out.rows.pop_back();
          const double merged = std::max(sum(earlier.start, n), std::numeric_limits<double>::min());
          justified(earlier.start, n, earlier.y, room(n - earlier.start) / merged);
        }
      }
      start = n;
    }
    if (out.rows.empty()) {
      out.height = saturate(std::max<std::int64_t>(0, -gap));
    } else {
      const JustifiedRow& last = out.rows.back();
      out.height = saturate(std::max<std::int64_t>(0, std::int64_t(last.y) + last.height));
    }
  }
};

// The count of rows before the first one for which `before` fails; rows are sorted by y and start.
template <class Pred>
std::size_t count_rows(const std::vector<JustifiedRow>& rows, Pred before) {
  // A binary search, so the predicate must hold for a leading run of rows and for none after it.
  return std::size_t(std::partition_point(rows.begin(), rows.end(), before) - rows.begin());
}

}  // namespace

std::int32_t round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // The limits are tested before the cast, because converting a double outside the integer's range
  // is undefined.
  if (rounded <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(rounded);
}

JustifiedLayout JustifiedLayout::compute(std::span<const std::optional<double>> aspects, std::int32_t width,
                                         std::int32_t target_height, std::int32_t gap, bool balance_last) {
  // Width and target height are raised to at least 1, which keeps the divisions and logarithms by
  // the target defined.
  Builder b{{}, std::max(width, 1), std::max(target_height, 1), gap, {}};
  b.ratios.reserve(aspects.size());
  for (const auto& aspect : aspects) b.ratios.push_back(usable_ratio(aspect));
  b.build(balance_last);
  // out is a member and not a local variable, so without the move it would be copied.
  return std::move(b.out);
}

// Rows that only touch the band stay out. With rows at 0 to 200 and 210 to 410, the band from 200
// to 210 gives (1, 1), an empty range.
std::pair<std::size_t, std::size_t> JustifiedLayout::rows_in_band(std::int32_t top, std::int32_t bottom) const {
  const std::size_t first =
      count_rows(rows, [&](const JustifiedRow& r) { return std::int64_t(r.y) + r.height <= top; });
  const std::size_t last = count_rows(rows, [&](const JustifiedRow& r) { return r.y < bottom; });
  return {first, std::max(first, last)};
}

std::optional<std::size_t> JustifiedLayout::tile_at(double x, double y) const {
  // Narrows the search to rows covering the whole pixel that holds y; the exact test below uses
  // the unrounded point. Left and top edges belong to a tile, right and bottom edges do not, and a
  // NaN coordinate matches nothing.
  const std::int32_t band = std::isnan(y) ? 0 : round_to_i32(std::floor(y));
  const std::size_t first =
      count_rows(rows, [&](const JustifiedRow& r) { return std::int64_t(r.y) + r.height <= band; });
  const std::size_t last = count_rows(rows, [&](const JustifiedRow& r) { return r.y <= band; });
  for (std::size_t row = first; row < last; ++row) {
    for (std::size_t i = rows[row].start; i < rows[row].end; ++i) {
      const TileRect& t = tiles[i];
      if (t.x <= x && x < double(t.x) + t.width && t.y <= y && y < double(t.y) + t.height) return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> JustifiedLayout::nearest_in_adjacent_row(std::size_t index, bool upward) const {
  // Skips the rows that end at or before the photo, which leaves the index of the row holding it.
  const std::size_t row = count_rows(rows, [&](const JustifiedRow& r) { return r.end <= index; });
  if (row >= rows.size() || index >= tiles.size()) return std::nullopt;
  if (upward ? row == 0 : row + 1 >= rows.size()) return std::nullopt;
  const JustifiedRow& target = rows[upward ? row - 1 : row + 1];
  if (target.end - target.start == 1) return target.start;
  auto centre = [&](std::size_t i) { return double(tiles[i].x) + double(tiles[i].width) / 2; };
  const double from = centre(index);
  std::size_t best = target.start;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = target.start; i < target.end; ++i) {
    const double distance = std::abs(centre(i) - from);
    // Strictly smaller, so the earlier photo keeps the place when two are equally near.
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Handles a change on one side of the kept block. A change at or after its end keeps all rows up
// to end_row and lays out the rest again; a change that ends at or before its start lays out the
// beginning again and moves all rows from first_row on. The block itself is never recomputed.
std::optional<LayoutPatch> JustifiedLayout::relayout_around(const JustifiedLayout& old, std::size_t first_row,
                                                            std::size_t end_row,
                                                            std::span<const std::optional<double>> aspects,
                                                            PhotoListChange change, std::int32_t width,
                                                            std::int32_t target_height, std::int32_t gap) {
  // end_row is tested for 0 first, because end_row - 1 would wrap around.
  if (first_row >= old.rows.size() || end_row == 0 || end_row - 1 >= old.rows.size()) return std::nullopt;
  const std::size_t f = old.rows[first_row].start, l = old.rows[end_row - 1].end;
  const std::size_t old_count = old.tiles.size();
  LayoutPatch patch;
  JustifiedLayout& out = patch.layout;
  if (change.position >= l) {
    if (aspects.size() < l) return std::nullopt;
    out.rows.assign(old.rows.begin(), old.rows.begin() + std::ptrdiff_t(end_row));
    out.tiles.assign(old.tiles.begin(), old.tiles.begin() + std::ptrdiff_t(l));
    const JustifiedRow& kept = old.rows[end_row - 1];
    const std::int32_t y0 = saturate(std::int64_t(kept.y) + kept.height + gap);
    // The tail is laid out as a gallery of its own, starting at y 0 and photo 0; the loops below
    // move it to y0 and to photo l.
    const JustifiedLayout tail = compute(aspects.subspan(l), width, target_height, gap, false);
    for (JustifiedRow row : tail.rows) {
      row.start += l;
      row.end += l;
      row.y = saturate(std::int64_t(row.y) + y0);
      out.rows.push_back(row);
    }
    for (TileRect tile : tail.tiles) {
      tile.y = saturate(std::int64_t(tile.y) + y0);
      out.tiles.push_back(tile);
    }
    out.height = tail.rows.empty() ? saturate(std::int64_t(kept.y) + kept.height)
                                   : saturate(std::int64_t(y0) + tail.height);
    return patch;
  }
  if (change.position + change.removed > f) return std::nullopt;  // touches the kept rows
  // The number of photos now standing before the kept rows. The test above ensures removed is at
  // most f, so the subtraction cannot wrap.
  const std::size_t moved = f - change.removed + change.added;
  // The new list must hold exactly the new beginning and the untouched rest. Otherwise the change
  // does not describe this list, and no patch is given.
  if (aspects.size() != moved + (old_count - f)) return std::nullopt;
  // Kept rows follow this part, so its last row is asked to fill the width or merge instead of
  // ending short.
  out = compute(aspects.first(moved), width, target_height, gap, true);
  const std::int64_t top = out.rows.empty() ? 0 : std::int64_t(out.height) + gap;
  // With a new beginning 410 high, a gap of 10 and the first kept row formerly at 630, that row
  // moves to 420 and the shift is -210.
  patch.shift = saturate(top - old.rows[first_row].y);
  for (std::size_t r = first_row; r < old.rows.size(); ++r) {
    JustifiedRow row = old.rows[r];
    // Renumbers from the old start f to the new start moved. Rows from first_row on start at f or
    // later, so the subtraction does not wrap.
    row.start = row.start - f + moved;
    row.end = row.end - f + moved;
    row.y = saturate(std::int64_t(row.y) + patch.shift);
    out.rows.push_back(row);
  }
  out.tiles.resize(moved);
  for (std::size_t i = f; i < old_count; ++i) {
    TileRect tile = old.tiles[i];
    tile.y = saturate(std::int64_t(tile.y) + patch.shift);
    out.tiles.push_back(tile);
  }
  out.height = saturate(std::int64_t(old.height) + patch.shift);
  return patch;
}

}  // namespace tw
