#include "tw-app/disk_usage/treemap_paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/sizes/treemap_category.hpp"

namespace tw {

namespace {

struct Bounds {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  [[nodiscard]] bool empty() const { return x0 >= x1 || y0 >= y1; }
};

int device(double value, double scale, int limit) {
  const double rounded = std::round(value * scale);
  if (!(rounded > 0)) return 0;
  return rounded >= limit ? limit : static_cast<int>(rounded);
}

Bounds bounds_of(const TreemapViewCell& cell, double scale, int width, int height) {
  return {device(cell.x, scale, width), device(cell.x + cell.width, scale, width), device(cell.y, scale, height),
          device(cell.y + cell.height, scale, height)};
}

std::uint32_t premultiplied(Rgba8 c) {
  const auto mul = [&](std::uint8_t v) { return static_cast<std::uint32_t>(v * c.a / 255); };
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(mul(c.r)), static_cast<std::uint8_t>(mul(c.g)),
                           static_cast<std::uint8_t>(mul(c.b)), c.a};
  std::uint32_t out;
  std::memcpy(&out, bytes, 4);
  return out;
}

class Pixels {
 public:
  Pixels(int width, int height) : width_(width), bytes_(static_cast<std::size_t>(width) * height * 4) {}
  void fill(int x0, int x1, int y0, int y1, std::uint32_t pixel) {
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* row = bytes_.data() + (static_cast<std::size_t>(y) * width_ + x0) * 4;
      for (int x = x0; x < x1; ++x, row += 4) std::memcpy(row, &pixel, 4);
    }
  }
  TreemapPixels take() { return std::move(bytes_); }

 private:
  int width_;
  TreemapPixels bytes_;
};

Rgba8 lightened(Rgba8 c, std::size_t depth) {
  const int t = static_cast<int>(std::min<std::size_t>(depth > 0 ? depth - 1 : 0, 4));
  const auto mix = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255, v + (255 - v) * 8 * t / 100));
  };
  return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

}  // namespace

const SizeNode* resolve_size_path(const SizeNode& start, const TreemapPath& path) {
  const SizeNode* node = &start;
  for (std::size_t index : path) {
    if (index >= node->children.size()) return nullptr;
    node = &node->children[index];
  }
  return node;
}

std::vector<TreemapViewCell> treemap_view_cells(const SizeNode& shown, double width, double height) {
  std::vector<TreemapPlacement> placements;
  std::vector<std::size_t> path;
  layout_treemap(shown, 0, 0, width, height, path, kTreemapViewLayout, placements);
  std::vector<TreemapViewCell> cells;
  cells.reserve(placements.size());
  for (auto& placement : placements) {
    auto categorised = treemap_cell_category(shown, std::move(placement));
    if (!categorised) continue;
    auto& [p, category] = *categorised;
    cells.push_back({std::move(p.path), p.x, p.y, p.width, p.height, static_cast<std::uint8_t>(category)});
  }
  return cells;
}

std::vector<TreemapLabel> treemap_view_labels(const SizeNode& shown, const std::vector<TreemapViewCell>& cells) {
  std::vector<TreemapLabel> labels;
  for (const auto& cell : cells) {
    if (cell.width < 56) continue;
    const bool fits = cell.slot == 0 ? cell.height - 6 >= 54 && cell.width - 6 > 0 : cell.height >= 22;
    if (!fits) continue;
    const SizeNode* node = resolve_size_path(shown, cell.path);
    if (node == nullptr) continue;
    labels.push_back({node_display_name(*node), cell.x, cell.y, cell.width, cell.height, cell.width * cell.height});
  }
  std::stable_sort(labels.begin(), labels.end(), [](const TreemapLabel& a, const TreemapLabel& b) {
    return std::strong_order(a.area, b.area) == std::strong_ordering::greater;
  });
  if (labels.size() > kTreemapMaxLabels) labels.resize(kTreemapMaxLabels);
  return labels;
}

TreemapPixels paint_treemap(const std::vector<TreemapViewCell>& cells, const TreemapPalette& palette,
                                        int width, int height, double scale, const std::optional<TreemapPath>& hover,
                                        const std::optional<TreemapPath>& selected) {
  if (width <= 0 || height <= 0) return {};
  Pixels pixels(width, height);
  const int line = std::max(1, static_cast<int>(std::round(scale)));
  const std::uint32_t edge = premultiplied(palette[kTreemapEdge]);
  for (const auto& cell : cells) {
    const Bounds b = bounds_of(cell, scale, width, height);
    if (b.empty()) continue;
    const Rgba8 base = cell.slot < kTreemapSlots ? palette[cell.slot] : Rgba8{};
    pixels.fill(b.x0, b.x1, b.y0, b.y1, premultiplied(lightened(base, cell.path.size())));
    pixels.fill(std::max(b.x0, b.x1 - line), b.x1, b.y0, b.y1, edge);
    pixels.fill(b.x0, b.x1, std::max(b.y0, b.y1 - line), b.y1, edge);
  }
  const auto outline = [&](const std::optional<TreemapPath>& path, Rgba8 colour) {
    if (!path) return;
    const auto found = std::ranges::find_if(cells, [&](const TreemapViewCell& c) { return c.path == *path; });
    if (found == cells.end()) return;
    const Bounds b = bounds_of(*found, scale, width, height);
    if (b.empty()) return;
    const int j = std::max(1, std::min({static_cast<int>(std::round(2 * scale)), (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2}));
    const std::uint32_t pixel = premultiplied(colour);
    pixels.fill(b.x0, b.x1, b.y0, std::min(b.y1, b.y0 + j), pixel);
    pixels.fill(b.x0, b.x1, std::max(b.y0, b.y1 - j), b.y1, pixel);
    pixels.fill(b.x0, std::min(b.x1, b.x0 + j), b.y0, b.y1, pixel);
    pixels.fill(std::max(b.x0, b.x1 - j), b.x1, b.y0, b.y1, pixel);
  };
  outline(selected, palette[kTreemapSelected]);
  outline(hover, palette[kTreemapHover]);
  return pixels.take();
}

std::optional<TreemapPath> treemap_hit(const std::vector<TreemapViewCell>& cells, double x, double y) {
  for (auto it = cells.rbegin(); it != cells.rend(); ++it)
    if (it->x <= x && x < it->x + it->width && it->y <= y && y < it->y + it->height) return it->path;
  return std::nullopt;
}

std::string node_display_name(const SizeNode& node) {
  if (node.kind == SizeNodeKind::Folder || node.kind == SizeNodeKind::File) return node.name;
  return fill_placeholders(translate_plural("{count} smaller file", "{count} smaller files", node.item_count),
                           {{"count", format_count(node.item_count)}});
}

std::string percent_text(std::uint64_t part, std::uint64_t total) {
  double share = total == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(total);
  share = std::min(share, 1.0);
  const auto percent = static_cast<std::uint32_t>(std::round(share * 100));
  if (part != 0 && percent == 0) return translate("<1%");
  return translate_format("{percent}%", {{"percent", std::to_string(percent)}});
}

std::string size_with_percent_text(std::uint64_t size, std::uint64_t total) {
  return translate_format("{size} ({percent})",
                          {{"size", format_size_compact(size)}, {"percent", percent_text(size, total)}});
}

}  // namespace tw
