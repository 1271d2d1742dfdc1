/*
 * Turns a size tree into cells, name labels, pixels and texts, and finds the cell under a point.
 * The order of the cells carries meaning: painting runs forwards, so later cells cover earlier
 * ones, and hit testing runs backwards to meet the topmost first. Cells stay in logical units and
 * become device pixels only while painting. Pixel buffers circulate through one spare slot behind
 * a mutex: a new picture takes the spare if its size matches, and a released picture hands its
 * buffer back. A reused buffer still holds old pixels, so painting then tracks what the cells
 * cover and zeroes the rest.
 */
#include "tw-app/disk_usage/treemap_paint.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/sizes/treemap_category.hpp"

namespace tw {

namespace {

struct Bounds {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  [[nodiscard]] bool empty() const { return x0 >= x1 || y0 >= y1; }
  [[nodiscard]] bool contains(const Bounds& o) const { return x0 <= o.x0 && o.x1 <= x1 && y0 <= o.y0 && o.y1 <= y1; }
};

// Rounds to a pixel boundary within 0..limit. The negated test also sends NaN to 0, and clamping
// before the cast keeps a double too large for int from being converted, which would be undefined.
int device(double value, double scale, int limit) {
  const double rounded = std::round(value * scale);
  if (!(rounded > 0)) return 0;
  return rounded >= limit ? limit : static_cast<int>(rounded);
}

// Rounds both edges rather than the width, so cells that share an edge coordinate meet without gap
// or overlap. At scale 1, x 10.4 with width 5.2 covers pixels 10 up to, but not including, 16
// (from 15.6).
Bounds bounds_of(const TreemapViewCell& cell, double scale, int width, int height) {
  return {device(cell.x, scale, width), device(cell.x + cell.width, scale, width), device(cell.y, scale, height),
          device(cell.y + cell.height, scale, height)};
}

// Scales each colour by alpha, rounding down: 200 at alpha 128 gives 25600 / 255 = 100. Copying
// the bytes in R, G, B, A order makes the word right in memory on either endianness.
std::uint32_t premultiplied(Rgba8 c) {
  const auto mul = [&](std::uint8_t v) { return static_cast<std::uint32_t>(v * c.a / 255); };
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(mul(c.r)), static_cast<std::uint8_t>(mul(c.g)),
                           static_cast<std::uint8_t>(mul(c.b)), c.a};
  std::uint32_t out;
  std::memcpy(&out, bytes, 4);
  return out;
}

// One buffer kept between pictures; only while treemaps are painted.
struct SparePixels {
  // A GBytes runs its free function on whichever thread drops the last reference, so the slot is
  // touched only under this lock.
  std::mutex lock;
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  // While false, released buffers are freed instead of kept.
  bool wanted = false;
};

SparePixels& spare_pixels() {
  static SparePixels spare;
  return spare;
}

void keep_spare(std::uint8_t* bytes, std::size_t size) {
  // Emptied TreemapPixels arrive here with null; let through, it would push the kept buffer out of
  // the slot.
  if (bytes == nullptr) return;
  SparePixels& spare = spare_pixels();
  std::uint8_t* unwanted = bytes;
  {
    std::lock_guard hold(spare.lock);
    if (spare.wanted) {
      // The newest buffer wins the slot; the one it displaces is freed once the lock is released.
      unwanted = spare.bytes;
      spare.bytes = bytes;
      spare.size = size;
    }
  }
  g_free(unwanted);
}

// The kept buffer when it has this size; a buffer of another size is no use any more.
std::uint8_t* take_spare(std::size_t size) {
  SparePixels& spare = spare_pixels();
  std::uint8_t* unwanted = nullptr;
  std::uint8_t* taken = nullptr;
  {
    std::lock_guard hold(spare.lock);
    // Set even when nothing is kept yet, so that the buffer of the first picture is retained when
    // it is let go.
    spare.wanted = true;
    if (spare.size == size) taken = spare.bytes;
    else unwanted = spare.bytes;
    // Emptied in both cases, which leaves the buffer one owner: the caller, or the g_free below.
    spare.bytes = nullptr;
    spare.size = 0;
  }
  g_free(unwanted);
  return taken;
}

// A GBytes free function receives a single pointer, and keep_spare needs the size as well.
struct TakenPixels {
  std::uint8_t* bytes;
  std::size_t size;
};

// Which pixels the cells cover, one bit each, for a stale buffer: the others are cleared. The
// words of one column of 64 pixels follow each other down the rows, so the rows of one cell
// share cache lines.
class Coverage {
 public:
  // words_ must stay declared before bits_, whose size is computed from it. A width of 70 needs
  // two words for each row.
  Coverage(int width, int height)
      : words_((static_cast<std::size_t>(width) + 63) / 64), width_(width), height_(height),
        bits_(words_ * height, 0) {}
  void mark(int x0, int x1, int y0, int y1) {
    if (x0 >= x1) return;
    const int first = x0 >> 6, last = (x1 - 1) >> 6;
    // The masks trim the first and last word. For x0 = 60 and x1 = 70, head keeps bits 60 to 63 of
    // word 0 and tail keeps bits 0 to 5 of word 1, which are pixels 64 to 69.
    const std::uint64_t head = ~0ull << (x0 & 63), tail = ~0ull >> (63 - ((x1 - 1) & 63));
    for (int w = first; w <= last; ++w) {
      const std::uint64_t mask = (w == first ? head : ~0ull) & (w == last ? tail : ~0ull);
      std::uint64_t* column = bits_.data() + static_cast<std::size_t>(w) * height_;
      for (int y = y0; y < y1; ++y) column[y] |= mask;
    }
  }
  // Calls `clear` (x0, x1, y) for every run of pixels no cell covered, a run ending at least at
  // every 64th column.
  template <typename Clear>
  void each_gap(const Clear& clear) const {
    for (std::size_t w = 0; w < words_; ++w) {
      const int base = static_cast<int>(w * 64);
      const int span = std::min(64, width_ - base);
      // The bits past the right edge count as covered.
      const std::uint64_t outside = span == 64 ? 0 : ~0ull << span;
      const std::uint64_t* column = bits_.data() + w * height_;
      for (int y = 0; y < height_; ++y) {
        std::uint64_t word = column[y] | outside;
        while (word != ~0ull) {
          // Skips the covered bits, then measures the zeros after them. With width 70, an
          // uncovered row has bits 6 and up of its second word preset, so start is 0, run is 6 and
          // pixels 64 to 69 are cleared.
          const int start = std::countr_one(word);
          const std::uint64_t rest = word >> start;
          const int run = rest == 0 ? 64 - start : std::countr_zero(rest);
          clear(base + start, base + start + run, y);
          // Marks the run as done so that the loop advances. A shift by 64 is undefined, hence the
          // separate case for a whole word.
          word |= (run == 64 ? ~0ull : ((1ull << run) - 1)) << start;
        }
      }
    }
  }

 private:
  std::size_t words_;
  int width_, height_;
  std::vector<std::uint64_t> bits_;
};

// Whether the folder at `outer` holds the item at `inner`.
bool holds(const TreemapPath& outer, const TreemapPath& inner) {
  // A strict prefix test, so a path does not hold itself. The size check comes first because
  // std::equal reads as many elements of `inner` as `outer` has.
  return outer.size() < inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// A run of one pixel value, four pixels a store, the last four ending the run: the compiler
// stores a plain fill_n of a short run one pixel at a time.
void fill_row(std::uint32_t* row, int count, std::uint32_t pixel) {
  if (count < 4) {
    for (int i = 0; i < count; ++i) row[i] = pixel;
    return;
  }
  using Four = std::uint32_t __attribute__((vector_size(16)));
  const Four four = {pixel, pixel, pixel, pixel};
  // For 10 pixels the loop stores 0 to 3 and 4 to 7, and the final store covers 6 to 9. The
  // overlap is harmless because the value is the same, and nothing is written past the run.
  for (int i = 0; i + 4 < count; i += 4) __builtin_memcpy(row + i, &four, sizeof four);
  __builtin_memcpy(row + count - 4, &four, sizeof four);
}

class Pixels {
 public:
  Pixels(int width, int height) : width_(width), bytes_(static_cast<std::size_t>(width) * height * 4) {}
  [[nodiscard]] bool stale() const { return bytes_.stale(); }
  void fill(int x0, int x1, int y0, int y1, std::uint32_t pixel) {
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y) fill_row(at(x0, y), x1 - x0, pixel);
  }
  // A cell's colour with its edge lines on the right and the bottom, each pixel written once.
  void fill_cell(int x0, int x1, int y0, int y1, std::uint32_t pixel, int line, std::uint32_t edge) {
    if (x0 >= x1 || y0 >= y1) return;
    // A cell no wider or higher than the line becomes all edge, since the edge then starts at x0
    // or y0.
    const int edge_x = std::max(x0, x1 - line), edge_y = std::max(y0, y1 - line);
    // Under these limits the right edge lies wholly within the last four pixels of the row, so a
    // single prepared store can carry it.
    if (x1 - x0 >= 4 && line <= 4) {
      // Each row in four-pixel stores, the last of them with the edge in it.
      using Four = std::uint32_t __attribute__((vector_size(16)));
      const Four four = {pixel, pixel, pixel, pixel};
      Four end = four;
      for (int i = 0; i < 4; ++i)
        if (x1 - 4 + i >= edge_x) end[i] = edge;
      const int body = x1 - x0 - 4;
      for (int y = y0; y < edge_y; ++y) {
        std::uint32_t* row = at(x0, y);
        for (int i = 0; i < body; i += 4) __builtin_memcpy(row + i, &four, sizeof four);
        // Must follow the body stores, which can reach into the edge. With 10 pixels and a line of
        // 2, the body writes 0 to 7, then `end` rewrites 6 and 7 in the cell colour and sets 8 and
        // 9 to the edge.
        __builtin_memcpy(row + body, &end, sizeof end);
      }
      for (int y = edge_y; y < y1; ++y) fill_row(at(x0, y), x1 - x0, edge);
      return;
    }
    for (int y = y0; y < edge_y; ++y) {
      std::uint32_t* row = at(x0, y);
      fill_row(row, edge_x - x0, pixel);
      fill_row(row + (edge_x - x0), x1 - edge_x, edge);
    }
    for (int y = edge_y; y < y1; ++y) fill_row(at(x0, y), x1 - x0, edge);
  }
  TreemapPixels take() { return std::move(bytes_); }

 private:
  // The buffer is g_malloc'ed, so aligned for any pixel word.
  std::uint32_t* at(int x, int y) {
    return reinterpret_cast<std::uint32_t*>(bytes_.data()) + static_cast<std::size_t>(y) * width_ + x;
  }

  int width_;
  TreemapPixels bytes_;
};

Rgba8 lightened(Rgba8 c, std::size_t depth) {
  // Depths 0 and 1 keep the colour; each further level moves it 8% of the way to white, up to 32%
  // from depth 5 on. At depth 3 a value of 100 becomes 100 + 155 * 16 / 100 = 124. Alpha is
  // unchanged.
  const int t = static_cast<int>(std::min<std::size_t>(depth > 0 ? depth - 1 : 0, 4));
  const auto mix = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255, v + (255 - v) * 8 * t / 100));
  };
  return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

}  // namespace

TreemapPixels::TreemapPixels(std::size_t size) : size_(size) {
  bytes_ = take_spare(size);
  stale_ = bytes_ != nullptr;
  // Only a fresh buffer is known to be zero; a reused one is flagged stale, and the painter has to
  // clear what it leaves uncovered.
  if (bytes_ == nullptr) bytes_ = static_cast<std::uint8_t*>(g_malloc0(size));
}

TreemapPixels& TreemapPixels::operator=(TreemapPixels&& other) noexcept {
  if (this != &other) {
    // The old buffer is handed back with its old size, so this must run before size_ is
    // overwritten.
    keep_spare(std::exchange(bytes_, std::exchange(other.bytes_, nullptr)), size_);
    size_ = std::exchange(other.size_, 0);
    stale_ = std::exchange(other.stale_, false);
  }
  return *this;
}

TreemapPixels::~TreemapPixels() { keep_spare(bytes_, size_); }

GBytes* TreemapPixels::take_bytes() {
  auto* taken = new TakenPixels{std::exchange(bytes_, nullptr), std::exchange(size_, 0)};
  stale_ = false;
  // Ownership passes to the GBytes, and this object is left empty so that its destructor releases
  // nothing. When the last reference goes, the pixels return to the spare slot and only the small
  // record is deleted.
  return g_bytes_new_with_free_func(taken->bytes, taken->size, +[](gpointer data) {
    auto* freed = static_cast<TakenPixels*>(data);
    keep_spare(freed->bytes, freed->size);
    delete freed;
  }, taken);
}

void drop_spare_treemap_pixels() {
  SparePixels& spare = spare_pixels();
  std::uint8_t* unwanted = nullptr;
  {
    std::lock_guard hold(spare.lock);
    unwanted = std::exchange(spare.bytes, nullptr);
    spare.size = 0;
    // Buffers still held by textures are then freed on release rather than kept, until another
    // picture is begun.
    spare.wanted = false;
  }
  g_free(unwanted);
}

// An empty path yields `start` itself. The result points into the tree, so it is valid only as
// long as the tree is left unchanged.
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
  // Placements without a category are dropped; the others keep their layout order, which painting
  // and hit testing depend on.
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
    // Slot 0 cells need a height of 60, the others 22: an 80 x 50 cell gets a name in slot 3 but
    // none in slot 0.
    const bool fits = cell.slot == 0 ? cell.height - 6 >= 54 && cell.width - 6 > 0 : cell.height >= 22;
    if (!fits) continue;
    const SizeNode* node = resolve_size_path(shown, cell.path);
    if (node == nullptr) continue;
    labels.push_back({node_display_name(*node), cell.x, cell.y, cell.width, cell.height, cell.width * cell.height});
  }
  // Sorting before the cut drops the smallest cells. Equal areas keep cell order, and strong_order
  // gives a consistent ordering for any double, as the sort requires.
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
  std::optional<Coverage> coverage;
  if (pixels.stale()) coverage.emplace(width, height);
  // The painted folders around the current cell: a cell within one's bounds adds no coverage.
  std::vector<std::pair<const TreemapPath*, Bounds>> painted;
  for (const auto& cell : cells) {
    const Bounds b = bounds_of(cell, scale, width, height);
    if (b.empty()) continue;
    // The palette goes on with the edge, hover and selected colours after the slots, so a slot out
    // of range must not index it.
    const Rgba8 base = cell.slot < kTreemapSlots ? palette[cell.slot] : Rgba8{};
    pixels.fill_cell(b.x0, b.x1, b.y0, b.y1, premultiplied(lightened(base, cell.path.size())), line, edge);
    // The stack holds the chain of folders above the current cell. For paths {0}, {0,2}, {1}, the
    // second is tested against {0}, and the third first pops both. The stored path pointers stay
    // valid because `cells` does not change here.
    if (!coverage) continue;
    while (!painted.empty() && !holds(*painted.back().first, cell.path)) painted.pop_back();
    if (painted.empty() || !painted.back().second.contains(b)) coverage->mark(b.x0, b.x1, b.y0, b.y1);
    painted.emplace_back(&cell.path, b);
  }
  // Zero is what a fresh buffer holds there, so both kinds of buffer give the same picture.
  if (coverage) coverage->each_gap([&](int x0, int x1, int y) { pixels.fill(x0, x1, y, y + 1, 0); });
  const auto outline = [&](const std::optional<TreemapPath>& path, Rgba8 colour) {
    if (!path) return;
    const auto found = std::ranges::find_if(cells, [&](const TreemapViewCell& c) { return c.path == *path; });
    if (found == cells.end()) return;
    const Bounds b = bounds_of(*found, scale, width, height);
    if (b.empty()) return;
    // At most half the cell's shorter side, but never under one pixel: at scale 1 a 40 x 3 cell
    // gets min(2, 20, 1) = 1.
    const int j = std::max(1, std::min({static_cast<int>(std::round(2 * scale)), (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2}));
    const std::uint32_t pixel = premultiplied(colour);
    pixels.fill(b.x0, b.x1, b.y0, std::min(b.y1, b.y0 + j), pixel);
    pixels.fill(b.x0, b.x1, std::max(b.y0, b.y1 - j), b.y1, pixel);
    pixels.fill(b.x0, std::min(b.x1, b.x0 + j), b.y0, b.y1, pixel);
    pixels.fill(std::max(b.x0, b.x1 - j), b.x1, b.y0, b.y1, pixel);
  };
  // Outlines come after all cells, or nested cells would paint over them. Hover goes last and so
  // shows when both name the same cell.
  outline(selected, palette[kTreemapSelected]);
  outline(hover, palette[kTreemapHover]);
  return pixels.take();
}

std::optional<TreemapPath> treemap_hit(const std::vector<TreemapViewCell>& cells, double x, double y) {
  // The ranges exclude their right and bottom ends, so a point on a shared edge belongs to the
  // cell to the right or below.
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
  // A part larger than the total shows as 100%, and a zero total counts as a share of 0.
  share = std::min(share, 1.0);
  const auto percent = static_cast<std::uint32_t>(std::round(share * 100));
  // Keeps something small from reading as nothing: 4 of 1000 rounds to 0 and shows "<1%", while a
  // part of 0 shows "0%".
  if (part != 0 && percent == 0) return translate("<1%");
  return translate_format("{percent}%", {{"percent", std::to_string(percent)}});
}

std::string size_with_percent_text(std::uint64_t size, std::uint64_t total) {
  return translate_format("{size} ({percent})",
                          {{"size", format_size_compact(size)}, {"percent", percent_text(size, total)}});
}

}  // namespace tw
