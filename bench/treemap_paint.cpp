// Painting a 10,000-child folder's treemap at 1920x1080, scales 1 and 2, against pixman_fill of
// the same rectangles into a buffer of the same size (a plain program; target at most 1.5x and
// within 16.7 ms, ten rounds taken in turn in one run).
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/disk_usage/treemap_paint.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr std::size_t kChildren = 10000;

tw::SizeNode folder_of_files() {
  tw::SizeNode root;
  root.name = "top";
  root.own_uri = tw::SizeNodeAddress("file:///top");
  for (std::size_t i = 0; i < kChildren; ++i) {
    tw::SizeNode child;
    child.name = "file " + std::to_string(i) + (i % 3 == 0 ? ".jpg" : i % 3 == 1 ? ".mkv" : ".txt");
    child.kind = tw::SizeNodeKind::File;
    // Since 7919 shares no factor with 100000, every child gets a distinct size from 1000 to
    // 100999, out of order but the same in each run: i = 13 gives 102947 % 100000 + 1000 = 3947.
    child.size = 1000 + (i * 7919) % 100000;
    child.item_count = 1;
    root.size += child.size;
    root.item_count += 1;
    root.children.push_back(std::move(child));
  }
  return root;
}

double ms_of(const auto& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const tw::SizeNode root = folder_of_files();
  // Laid out once in unscaled units and outside the timers; both sides apply the scale themselves.
  const std::vector<tw::TreemapViewCell> cells = tw::treemap_view_cells(root, kWidth, kHeight);
  tw::TreemapPalette palette{};
  // The explicit casts are needed because braces reject narrowing from std::size_t; entry 2
  // becomes {60, 180, 120, 255}.
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = tw::Rgba8{std::uint8_t(30 * i), std::uint8_t(200 - 10 * i), 120, 255};
  int failures = 0;
  for (const int scale : {1, 2}) {
    const int width = kWidth * scale, height = kHeight * scale;
    // Allocated and zeroed before timing starts, then reused, so the pixman_fill figures include
    // no allocation.
    std::vector<std::uint32_t> bits(std::size_t(width) * std::size_t(height));
    std::vector<double> program, peer;
    std::size_t painted = 0;
    for (int round = 0; round < kRounds; ++round) {
      peer.push_back(ms_of([&] {
        // The stride counts 32-bit words, hence plain width. A scaled side of 0.8 truncates to 0
        // and is raised to 1, so thin cells still cost a fill.
        for (const tw::TreemapViewCell& cell : cells)
          pixman_fill(bits.data(), width, 32, int(cell.x * scale), int(cell.y * scale),
                      std::max(1, int(cell.width * scale)), std::max(1, int(cell.height * scale)),
                      0xff000000u | cell.slot * 0x101010u);
      }));
      program.push_back(ms_of([&] {
        painted = tw::paint_treemap(cells, palette, width, height, scale, std::nullopt, std::nullopt).size();
      }));
    }
    // Four bytes a pixel, so scale 2 expects 3840 * 2160 * 4 = 33177600; only the last round's
    // size is checked.
    if (painted != std::size_t(width) * std::size_t(height) * 4) ++failures;
    std::printf("treemap of %zu cells at scale %d: ours %.2f ms, pixman_fill %.2f ms (medians of %d rounds)\n",
                cells.size(), scale, bench::median_of(program), bench::median_of(peer), kRounds);
    bench::paired_ratio_row("treemap paint / pixman_fill, scale " + std::to_string(scale), program, peer, "<=1.5");
    // Dividing by the frame time turns the median into a share of it: 8.35 ms gives 0.5.
    bench::ratio_row("treemap paint ms / 16.7 ms, scale " + std::to_string(scale), bench::median_of(program) / 16.7,
                     "<=1");
  }
  return failures == 0 ? 0 : 1;
}
