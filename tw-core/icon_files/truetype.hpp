// A small TrueType reader for icon fonts: quadratic outlines (glyf), simple and composite
// glyphs, the Unicode character maps of formats 4 and 12, and the metrics for placement; each
// glyph can be written as an SVG document with one filled path, placed in a square canvas.
// Every read is bounded by its table, and nesting, components and points have fixed limits:
// the font is outside input.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// The errors of parse_truetype, and the outline reader's damaged / beyond a limit.
enum class TrueTypeError { TooLarge = 0, NotTrueType = 1, Damaged = 2, BeyondLimit = 3 };

inline constexpr std::size_t kFontBytesLimit = 33554432;  // 32 MiB

struct TableRange {
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct TrueTypeFont {
  std::vector<std::uint8_t> data;
  TableRange cmap, loca, glyf, hmtx;
  int units_per_em = 0;
  int ascender = 0;
  int descender = 0;
  int glyph_count = 0;
  int h_metrics_count = 0;
  bool long_offsets = false;
};

struct OutlinePoint {
  float x;
  float y;
  bool on_curve;
};
using Contour = std::vector<OutlinePoint>;

struct OutlineCounters {
  int points = 0;
  int components = 0;
};

struct GlyphRequest {
  std::string name;  // ends in "-symbolic"
  std::uint32_t code_point = 0;
  int glyph_size = 0;   // pixels one em takes, 1 to 512
  int canvas_size = 0;  // the icon's width and height, glyph_size to 512
};

[[nodiscard]] std::expected<TrueTypeFont, TrueTypeError> parse_truetype(std::vector<std::uint8_t> data);
[[nodiscard]] std::optional<std::uint16_t> lookup_glyph(const TrueTypeFont& font, std::uint32_t code_point);
[[nodiscard]] std::expected<std::vector<Contour>, TrueTypeError> glyph_outline(const TrueTypeFont& font,
                                                                             std::uint16_t glyph, int depth,
                                                                             OutlineCounters& counters);
[[nodiscard]] std::optional<std::string> glyph_svg(const TrueTypeFont& font, std::uint32_t code_point, int glyph_size,
                                                   int canvas_size);
[[nodiscard]] std::vector<std::pair<std::string, std::string>> render_glyph_svgs(const TrueTypeFont& font,
                                                                               const std::vector<GlyphRequest>& requests);

}  // namespace tw
