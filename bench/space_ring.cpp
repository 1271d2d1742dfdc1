// The free-space ring at 192x192 against cairo drawing the same two arcs with
// CAIRO_ANTIALIAS_BEST into an image surface of that size (a plain program; target at most 3x,
// ten rounds taken in turn in one run).
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/properties/space_ring.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr int kPaintsPerFigure = 20;
constexpr int kSide = 192;
constexpr double kUsed = 0.62;

double ms_per_paint(const auto& paint) {
  const auto start = Clock::now();
  for (int i = 0; i < kPaintsPerFigure; ++i) paint();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kPaintsPerFigure;
}

// The ring as two annular sectors from the top, clockwise: used, then free.
void cairo_ring(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  const double c = kSide / 2.0, outer = c, inner = 0.56 * c, top = -std::numbers::pi / 2;
  const double split = top + kUsed * 2 * std::numbers::pi;
  const struct {
    double from, to, r, g, b;
  } parts[] = {{top, split, 0.2, 0.4, 0.9}, {split, top + 2 * std::numbers::pi, 0.85, 0.85, 0.85}};
  for (const auto& part : parts) {
    cairo_new_path(cr);
    cairo_arc(cr, c, c, outer, part.from, part.to);
    cairo_arc_negative(cr, c, c, inner, part.to, part.from);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, part.r, part.g, part.b);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

}  // namespace

int main() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  const tw::Rgba8 used{51, 102, 230, 255}, free{217, 217, 217, 255};
  std::vector<double> program, peer;
  std::size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    peer.push_back(ms_per_paint([&] { cairo_ring(surface); }));
    program.push_back(ms_per_paint([&] { bytes = tw::render_space_ring(kSide, kUsed, used, free).size(); }));
  }
  cairo_surface_destroy(surface);
  std::printf("space ring %dx%d: ours %.3f ms, cairo arcs %.3f ms (medians of %d rounds)\n", kSide, kSide,
              bench::median_of(program), bench::median_of(peer), kRounds);
  bench::paired_ratio_row("space ring / cairo arcs (antialias best)", program, peer, "<=3");
  return bytes == std::size_t(kSide) * kSide * 4 ? 0 : 1;
}
