// One render of a transfer's speed graph (920 x 144 device pixels, 500 samples) against cairo
// drawing the same picture (the done part, the grid, the area under the curve and the current
// speed's line) into an image surface: 5 interleaved rounds of 50 renders, the ratio of the
// medians.
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-core/progress/speed_graph.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 920, kHeight = 144, kSamples = 500, kRounds = 5, kRenders = 50;

// The wave stays within 0.5 plus or minus 0.5, so the values run between 0 and 40 million and the
// cast to unsigned never meets a real negative. The second argument climbs evenly from 0.0016 to
// 0.8, which leaves the last fifth of the graph empty.
tw::SpeedSamples samples() {
  tw::SpeedSamples out;
  for (int i = 1; i <= kSamples; ++i) {
    const double wave = 0.5 + 0.4 * std::sin(i / 17.0) + 0.1 * std::cos(i / 3.0);
    out.add(std::uint64_t(40e6 * wave), 0.8 * i / kSamples);
  }
  return out;
}

double ours(const tw::SpeedSamples& data, const tw::SpeedGraphColours& colours, std::size_t& sink) {
  const auto start = Clock::now();
  // Reading one element of each result into the sink keeps the renders from being optimised away.
  // The index is the render's number, so the picture must hold at least kRenders elements.
  for (int n = 0; n < kRenders; ++n) sink += tw::render_speed_graph(kWidth, kHeight, data, colours)[n];
  return std::chrono::duration<double>(Clock::now() - start).count() / kRenders;
}

double with_cairo(const tw::SpeedSamples& data, std::size_t& sink) {
  // Taken before the clock starts; the fallback of 1 keeps the divisions below defined when there
  // is no scale.
  const double scale = data.scale().value_or(1);
  const auto start = Clock::now();
  for (int n = 0; n < kRenders; ++n) {
    // Surface and context are made and destroyed within the loop, so their cost is part of each
    // render.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0.2, 0.5, 0.9, 0.15);
    cairo_rectangle(cr, 0, 0, kWidth * data.fraction(), kHeight);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.3);
    cairo_set_line_width(cr, 1);
    for (int i = 1; i < 10; ++i) {
      // The half pixel centres the 1-wide line on a pixel column: for i = 1 it lies at 92.5 and
      // fills column 92 exactly, instead of smearing over two.
      cairo_move_to(cr, kWidth * i / 10.0 + 0.5, 0);
      cairo_line_to(cr, kWidth * i / 10.0 + 0.5, kHeight);
    }
    for (int i = 1; i < 4; ++i) {
      cairo_move_to(cr, 0, kHeight * i / 4.0 + 0.5);
      cairo_line_to(cr, kWidth, kHeight * i / 4.0 + 0.5);
    }
    // One stroke draws all twelve grid lines and clears the path, so the area below starts afresh.
    cairo_stroke(cr);
    cairo_move_to(cr, 0, kHeight);
    // Cairo's y grows downwards, so speeds are flipped: 0 lies at 144, half the scale at 72 and
    // the full scale at 0.
    for (const auto& [at, speed] : data.samples()) cairo_line_to(cr, at * kWidth, kHeight - speed / scale * kHeight);
    cairo_line_to(cr, data.fraction() * kWidth, kHeight);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.2, 0.5, 0.9, 0.6);
    cairo_fill(cr);
    const double line = kHeight - double(data.current().value_or(0)) / scale * kHeight;
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 1);
    cairo_move_to(cr, 0, line);
    cairo_line_to(cr, kWidth, line);
    cairo_stroke(cr);
    // Cairo requires a flush before the pixels are read directly, and the read must come before
    // the surface that owns them is destroyed.
    cairo_surface_flush(surface);
    sink += cairo_image_surface_get_data(surface)[n];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kRenders;
}

}  // namespace

int main() {
  const tw::SpeedSamples data = samples();
  // The same four colours as in with_cairo, in the order area, done part, grid, line. A change to
  // one side must be made on the other, or the two no longer draw the same picture.
  const tw::SpeedGraphColours colours{tw::pack_colour(0.2, 0.5, 0.9, 0.6), tw::pack_colour(0.2, 0.5, 0.9, 0.15),
                                      tw::pack_colour(0.5, 0.5, 0.5, 0.3), tw::pack_colour(0.1, 0.1, 0.1, 1)};
  std::size_t sink = 0;
  std::vector<double> program, peer;
  for (int round = 0; round < kRounds; ++round) {
    peer.push_back(with_cairo(data, sink));
    program.push_back(ours(data, colours, sink));
  }
  // The medians are in seconds, hence the 1e3. Printing the sink makes its value count as used.
  std::printf("speed graph render %dx%d, %zu samples: %.3f ms (median); cairo: %.3f ms (median) [%zu]\n", kWidth,
              kHeight, data.samples().size(), bench::median_of(program) * 1e3, bench::median_of(peer) * 1e3, sink % 7);
  bench::paired_ratio_row("speed graph render / cairo", program, peer, "<=2");
  return 0;
}
