/*
 * Collects speeds against the finished fraction of a job and draws them as a graph in
 * premultiplied RGBA bytes. SpeedSamples keeps its points in rising order, which the left-to-right
 * look-up in value_at relies on. The renderer first works out each column's curve height and
 * colours, then fills the rows from them. Layers go on in a fixed order: reached part, grid, area
 * under the curve, and last the line of the current speed.
 */
#include "tw-core/progress/speed_graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tw {
namespace {

struct Rgba {
  double r, g, b, a;  // 0..255 for the colour, 0..1 for alpha
};

// Red is in the lowest byte and alpha in the highest, as pack_colour writes them.
Rgba unpack(PackedColour c) {
  return {double(c & 0xff), double((c >> 8) & 0xff), double((c >> 16) & 0xff), double((c >> 24) & 0xff) / 255.0};
}

std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

// Source-over onto premultiplied bytes.
void composite(std::uint8_t* px, const Rgba& colour, double a) {
  // Written as a negation so that a NaN alpha is skipped too.
  if (!(a > 0)) return;
  px[0] = channel(px[0] * (1 - a) + a * colour.r);
  px[1] = channel(px[1] * (1 - a) + a * colour.g);
  px[2] = channel(px[2] * (1 - a) + a * colour.b);
  px[3] = channel(px[3] * (1 - a) + a * 255.0);
}

// The speed at `p`, the samples' fractions rising; `from` is where the last look-up ended, as
// the columns are asked for from left to right.
std::optional<double> value_at(const std::vector<std::pair<double, std::uint64_t>>& samples, double p,
                               std::size_t& from) {
  if (samples.empty()) return std::nullopt;
  if (p <= samples.front().first) return double(samples.front().second);
  if (p > samples.back().first) return double(samples.back().second);
  // Starts at 1 at the least, because the segment's left end is read from i - 1.
  for (std::size_t i = std::max<std::size_t>(from, 1); i < samples.size(); ++i) {
    if (p > samples[i].first) continue;
    from = i;
    const auto [f0, s0] = samples[i - 1];
    const auto [f1, s1] = samples[i];
    // Two samples at one fraction would divide by zero, so the later one's speed is taken. Between
    // (0.2, 100) and (0.4, 300), p = 0.25 gives t = 0.25 and a speed of 150.
    const double t = f1 == f0 ? 1.0 : (p - f0) / (f1 - f0);
    return double(s0) + (double(s1) - double(s0)) * t;
  }
  return double(samples.back().second);
}

}  // namespace

PackedColour pack_colour(double red, double green, double blue, double alpha) {
  const auto byte = [](double v) { return PackedColour(std::clamp(std::round(v * 255.0), 0.0, 255.0)); };
  return byte(red) | byte(green) << 8 | byte(blue) << 16 | byte(alpha) << 24;
}

void SpeedSamples::add(std::optional<std::uint64_t> speed, double fraction) {
  const double x = std::clamp(fraction, 0.0, 1.0);
  // The fraction can only grow, which keeps the samples sorted; a NaN leaves it alone. It advances
  // even when there is no speed to record.
  if (!std::isnan(fraction)) fraction_ = std::max(fraction_, x);
  if (!speed) return;
  current_ = speed;
  // A report within 0.002 of the last point replaces its speed and keeps its place, so a whole job
  // stores about 500 points at most.
  if (!samples_.empty() && samples_.back().first > fraction_ - 0.002) samples_.back().second = *speed;
  else samples_.emplace_back(fraction_, *speed);
}

std::optional<double> SpeedSamples::scale() const {
  std::optional<std::uint64_t> peak = current_;
  for (const auto& [f, s] : samples_) peak = std::max(peak.value_or(0), s);
  if (!peak || *peak == 0) return std::nullopt;
  // The headroom puts the peak at 1 / 1.3, about 77 % of the height. A peak of 0 has no scale, so
  // callers do not divide by zero.
  return double(*peak) * 1.3;
}

std::vector<std::uint8_t> render_speed_graph(int width, int height, const SpeedSamples& data,
                                             const SpeedGraphColours& colours) {
  if (width < 1 || height < 1) return {};
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  std::vector<std::uint8_t> pixels(w * h * 4, 0);
  const Rgba area = unpack(colours.area), reached = unpack(colours.reached), grid = unpack(colours.grid),
             line = unpack(colours.line);
  const std::optional<double> scale = data.scale();
  const double done = std::clamp(data.fraction(), 0.0, 1.0) * double(w);
  const int thickness = std::max(1, height / 72);
  std::vector<bool> grid_column(w, false), grid_row(h, false);
  for (int k = 1; k <= 9; ++k) {
    const auto gx = std::size_t(std::lround(double(k) * double(w) / 10.0));
    // Rounding can land one past the edge in a narrow graph: at width 3, the ninth line falls on
    // column 3.
    if (gx < w) grid_column[gx] = true;
  }
  for (int k = 1; k <= 3; ++k) {
    const auto gy = std::size_t(std::lround(double(k) * double(h) * 0.25));
    if (gy < h) grid_row[gy] = true;
  }
  // A column is one colour above its curve and one below it (each with or without the grid),
  // so those are composed once per column and only the row the curve crosses is composed alone.
  struct Column {
    std::array<std::uint32_t, 2> plain{}, under{};  // [on a grid row]
    double top = 0;
    double reach = 0;  // how much of the column the done part covers
    bool curve = false;
  };
  std::vector<Column> columns(w);
  std::size_t from = 0;
  for (std::size_t x = 0; x < w; ++x) {
    Column& column = columns[x];
    // The column where the done part ends is covered in part: with done = 50.5, column 50 gets
    // 0.5.
    const double c = std::clamp(done - double(x), 0.0, 1.0);
    std::optional<double> v;
    if (scale && c > 0) v = value_at(data.samples(), (double(x) + 0.5) / double(w), from);
    // The curve's distance from the top edge, negated: at half the scale and a height of 100 this
    // is -50, so the fill starts at row 50.
    column.top = v ? *v / *scale * double(h) - double(h) : 0.0;
    column.reach = c;
    column.curve = v.has_value();
    for (int on_row = 0; on_row < 2; ++on_row) {
      std::array<std::uint8_t, 4> px{};
      composite(px.data(), reached, reached.a * c);
      if (grid_column[x] || on_row != 0) composite(px.data(), grid, grid.a);
      std::memcpy(&column.plain[std::size_t(on_row)], px.data(), 4);
      if (v) composite(px.data(), area, 1.0 * c * area.a);
      // Filled even without a curve, where it equals plain: top is then 0, so every row counts as
      // fully covered and reads this colour.
      std::memcpy(&column.under[std::size_t(on_row)], px.data(), 4);
    }
  }
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t on_row = grid_row[y] ? 1 : 0;
    std::uint8_t* row = &pixels[y * w * 4];
    for (std::size_t x = 0; x < w; ++x) {
      const Column& column = columns[x];
      // The part of this row below the curve: a top of -50.25 gives row 50 a cover of 0.75 and row
      // 49 none.
      const double cover = std::clamp(double(y) + 1 + column.top, 0.0, 1.0);
      std::uint8_t* px = row + x * 4;
      if (cover >= 1.0) {
        std::memcpy(px, &column.under[on_row], 4);
      } else {
        std::memcpy(px, &column.plain[on_row], 4);
        if (column.curve) composite(px, area, cover * column.reach * area.a);
      }
    }
  }
  if (data.current() && scale) {
    const double row = std::round(double(h) - double(*data.current()) / *scale * double(h));
    // A speed of 0 would put the line just below the image, so it is held to the last row, and the
    // loop cuts its thickness off at the bottom edge.
    const auto first = std::size_t(std::clamp(row, 0.0, double(h - 1)));
    for (std::size_t y = first; y < std::min(first + std::size_t(thickness), h); ++y)
      for (std::size_t x = 0; x < w; ++x) composite(&pixels[(y * w + x) * 4], line, line.a);
  }
  return pixels;
}

}  // namespace tw
