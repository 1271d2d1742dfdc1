/*
 * Turns font bytes into SVG text in two stages: parse_truetype checks the table directory and
 * takes over the bytes, then glyph_svg maps a code point to a glyph, collects its contours, moves
 * them onto the canvas and writes the path. Composite glyphs call back into glyph_outline for
 * their parts. One OutlineCounters goes through that recursion, so its limits hold for a glyph and
 * its parts together.
 */
#include "tw-core/icon_files/truetype.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace tw {

namespace {

// The requested glyph has depth 0, so depth 8 is still read and 9 refused, which also ends a glyph
// that contains itself.
constexpr int kMaxDepth = 8;
constexpr int kMaxComponents = 64;
constexpr int kMaxPoints = 16384;
constexpr int kMaxContours = 1024;
constexpr std::size_t kMaxTables = 64;
constexpr std::size_t kMaxEncodings = 64;
constexpr std::size_t kMaxSegments = 16384;
constexpr std::size_t kMaxGroups = 65536;

// Big-endian reads inside one range of the font; every read checks its bounds.
class Reader {
 public:
  // Keeps a reference, so the vector must outlive the reader. The range is not checked here and
  // must already lie inside the data, as find_table and glyph_outline make sure.
  Reader(const std::vector<std::uint8_t>& data, TableRange range) : data_(data), range_(range) {}
  // Comparing the position first keeps the subtraction from wrapping: with length 8 and position
  // 10, 8 - 10 would be a huge unsigned number.
  [[nodiscard]] bool has(std::size_t at, std::size_t n) const { return at <= range_.length && n <= range_.length - at; }
  [[nodiscard]] std::optional<std::uint8_t> u8(std::size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return data_[range_.offset + at];
  }
  [[nodiscard]] std::optional<std::uint16_t> u16(std::size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    const std::uint8_t* p = data_.data() + range_.offset + at;
    return std::uint16_t((p[0] << 8) | p[1]);
  }
  [[nodiscard]] std::optional<std::int16_t> s16(std::size_t at) const {
    auto v = u16(at);
    if (!v) return std::nullopt;
    return std::int16_t(*v);
  }
  [[nodiscard]] std::optional<std::uint32_t> u32(std::size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    const std::uint8_t* p = data_.data() + range_.offset + at;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
  }
  [[nodiscard]] std::size_t length() const { return range_.length; }

 private:
  const std::vector<std::uint8_t>& data_;
  TableRange range_;
};

// The first record with the tag decides, even if its range is bad. A table that is not listed also
// gives Damaged.
std::expected<TableRange, TrueTypeError> find_table(const std::vector<std::uint8_t>& data, std::size_t tables,
                                                    std::string_view tag) {
  const Reader file(data, {0, data.size()});
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + i * 16;
    if (!file.has(record, 4)) continue;
    if (std::memcmp(data.data() + record, tag.data(), 4) != 0) continue;
    auto offset = file.u32(record + 8);
    auto length = file.u32(record + 12);
    if (!offset || !length || !file.has(*offset, *length)) return std::unexpected(TrueTypeError::Damaged);
    return TableRange{*offset, *length};
  }
  return std::unexpected(TrueTypeError::Damaged);
}

// Four parallel arrays of seg_x2 bytes hold end codes, start codes, deltas and range offsets, with
// two spare bytes after the first. For 3 segments seg_x2 is 6 and they start at 14, 22, 28 and 34.
std::optional<std::uint16_t> format4(const Reader& cmap, std::size_t at, std::uint32_t cp) {
  if (cp > 0xFFFF || !cmap.has(at, 8)) return std::nullopt;
  auto seg_x2 = cmap.u16(at + 6);
  if (!seg_x2) return std::nullopt;
  const std::size_t segments = std::min<std::size_t>(*seg_x2 / 2, kMaxSegments);
  for (std::size_t s = 0; s < segments; ++s) {
    auto end = cmap.u16(at + 14 + 2 * s);
    if (!end) return std::nullopt;
    // Segments are sorted by end code, so the first that ends at or after cp is the only
    // candidate; if it starts later, cp has no glyph.
    if (*end < cp) continue;
    auto start = cmap.u16(at + 16 + *seg_x2 + 2 * s);
    auto delta = cmap.u16(at + 16 + 2 * std::size_t(*seg_x2) + 2 * s);
    const std::size_t range_at = at + 16 + 3 * std::size_t(*seg_x2) + 2 * s;
    auto range = cmap.u16(range_at);
    if (!start || !delta || !range || *start > cp) return std::nullopt;
    // Modulo 65536, a delta can act as a negative step: 59136 + 6403 = 65539 gives glyph 3.
    if (*range == 0) return std::uint16_t((cp + *delta) & 0xFFFF);
    // The range offset counts bytes from its own place in the array, hence range_at in the
    // address.
    auto word = cmap.u16(range_at + *range + 2 * (cp - *start));
    if (!word || *word == 0) return std::nullopt;
    return std::uint16_t((*word + *delta) & 0xFFFF);
  }
  return std::nullopt;
}

std::optional<std::uint16_t> format12(const Reader& cmap, std::size_t at, std::uint32_t cp) {
  if (!cmap.has(at, 16)) return std::nullopt;
  auto count = cmap.u32(at + 12);
  if (!count) return std::nullopt;
  const std::size_t groups = std::min<std::size_t>(*count, kMaxGroups);
  for (std::size_t g = 0; g < groups; ++g) {
    auto start = cmap.u32(at + 16 + 12 * g);
    auto end = cmap.u32(at + 20 + 12 * g);
    auto glyph = cmap.u32(at + 24 + 12 * g);
    if (!start || !end || !glyph) return std::nullopt;
    if (*start > cp || cp > *end) continue;
    // A group from 59136 with glyph 10 gives 59141 glyph 15. The 64-bit sum keeps a large first
    // glyph from wrapping into the 16-bit range.
    const std::uint64_t id = std::uint64_t(*glyph) + (cp - *start);
    if (id >= 65536) return std::nullopt;
    return std::uint16_t(id);
  }
  return std::nullopt;
}

// The highest rank wins and 0 is never chosen. Full Unicode maps (3/10, 0/4, 0/6) beat those of
// the basic plane, and the Windows symbol map (3/0) comes last.
int encoding_preference(std::uint16_t platform, std::uint16_t encoding) {
  if (platform == 3) return encoding == 0 ? 1 : encoding == 1 ? 2 : encoding == 10 ? 3 : 0;
  if (platform == 0) return encoding <= 3 ? 2 : (encoding == 4 || encoding == 6) ? 3 : 0;
  return 0;
}

// to_chars ignores the locale, so the decimal sign is always a point. A value too long for the
// buffer becomes "0".
std::string number(float v) {
  if (v == 0.0F) v = 0.0F;  // no "-0"
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::expected<std::vector<Contour>, TrueTypeError> simple_glyph(const Reader& g, int contours,
                                                               OutlineCounters& counters) {
  if (contours > kMaxContours) return std::unexpected(TrueTypeError::BeyondLimit);
  const auto damaged = std::unexpected(TrueTypeError::Damaged);
  std::vector<int> ends;
  for (int c = 0; c < contours; ++c) {
    auto last = g.u16(10 + 2 * std::size_t(c));
    // Ends may repeat but not fall: 3, 3, 7 give contours of 4, 0 and 4 points, while falling ends
    // would turn the iterator ranges below backwards.
    if (!last || (!ends.empty() && int(*last) < ends.back())) return damaged;
    ends.push_back(*last);
  }
  if (ends.empty()) return std::vector<Contour>{};
  const int points = ends.back() + 1;
  // Checked before the vectors are sized, so a claimed point count cannot reserve memory beyond
  // the limit.
  counters.points += points;
  if (counters.points > kMaxPoints) return std::unexpected(TrueTypeError::BeyondLimit);
  std::size_t at = 10 + 2 * std::size_t(contours);
  auto instructions = g.u16(at);
  if (!instructions) return damaged;
  at += 2 + *instructions;
  std::vector<std::uint8_t> flags;
  flags.reserve(std::size_t(points));
  while (int(flags.size()) < points) {
    auto flag = g.u8(at++);
    if (!flag) return damaged;
    flags.push_back(*flag);
    if ((*flag & 0x08) != 0) {
      auto repeat = g.u8(at++);
      if (!repeat) return damaged;
      for (int r = 0; r < *repeat && int(flags.size()) < points; ++r) flags.push_back(*flag);
    }
  }
  std::vector<OutlinePoint> all(static_cast<std::size_t>(points));
  // Values are steps from the previous point. With the short bit the step is one byte and the same
  // bit its sign; otherwise the same bit means no step. For x, flag 0x12 with byte 5 adds 5, 0x02
  // with byte 5 subtracts 5, and 0x10 reads nothing.
  auto coordinates = [&](std::uint8_t short_bit, std::uint8_t same_bit, bool y) -> bool {
    int value = 0;
    for (int i = 0; i < points; ++i) {
      const std::uint8_t f = flags[std::size_t(i)];
      if ((f & short_bit) != 0) {
        auto magnitude = g.u8(at++);
        if (!magnitude) return false;
        value += (f & same_bit) != 0 ? *magnitude : -int(*magnitude);
      } else if ((f & same_bit) == 0) {
        auto delta = g.s16(at);
        if (!delta) return false;
        at += 2;
        value += *delta;
      }
      (y ? all[std::size_t(i)].y : all[std::size_t(i)].x) = float(value);
      all[std::size_t(i)].on_curve = (f & 0x01) != 0;
    }
    return true;
  };
  // x must be read before y, because both calls advance the same position.
  if (!coordinates(0x02, 0x10, false) || !coordinates(0x04, 0x20, true)) return damaged;
  std::vector<Contour> out;
  int first = 0;
  for (int last : ends) {
    out.emplace_back(all.begin() + first, all.begin() + last + 1);
    first = last + 1;
  }
  return out;
}

// Joins the outlines of its component records, the last being the one without flag 0x0020. An
// error in one part fails the whole glyph.
std::expected<std::vector<Contour>, TrueTypeError> composite_glyph(const TrueTypeFont& font, const Reader& g, int depth,
                                                                  OutlineCounters& counters) {
  const auto damaged = std::unexpected(TrueTypeError::Damaged);
  if (++counters.components > kMaxComponents) return std::unexpected(TrueTypeError::BeyondLimit);
  std::vector<Contour> out;
  std::size_t at = 10;
  while (true) {
    auto flags = g.u16(at);
    auto index = g.u16(at + 2);
    if (!flags || !index) return damaged;
    at += 4;
    float dx = 0, dy = 0;
    if ((*flags & 0x0001) != 0) {
      auto a = g.s16(at), b = g.s16(at + 2);
      if (!a || !b) return damaged;
      dx = *a;
      dy = *b;
      at += 4;
    } else {
      auto a = g.u8(at), b = g.u8(at + 1);
      if (!a || !b) return damaged;
      dx = std::int8_t(*a);
      dy = std::int8_t(*b);
      at += 2;
    }
    float xa = 1, xb = 0, xc = 0, xd = 1;
    auto f2dot14 = [&](std::size_t offset) -> std::optional<float> {
      auto v = g.s16(offset);
      if (!v) return std::nullopt;
      // Fixed point with 14 fraction bits: 8192 is 0.5 and -32768 is -2.
      return float(*v) / 16384.0F;
    };
    if ((*flags & 0x0008) != 0) {
      auto s = f2dot14(at);
      if (!s) return damaged;
      xa = xd = *s;
      at += 2;
    } else if ((*flags & 0x0040) != 0) {
      auto sx = f2dot14(at), sy = f2dot14(at + 2);
      if (!sx || !sy) return damaged;
      xa = *sx;
      xd = *sy;
      at += 4;
    } else if ((*flags & 0x0080) != 0) {
      auto a = f2dot14(at), b = f2dot14(at + 2), c = f2dot14(at + 4), d = f2dot14(at + 6);
      if (!a || !b || !c || !d) return damaged;
      xa = *a;
      xb = *b;
      xc = *c;
      xd = *d;
      at += 8;
    }
    // Without this flag the arguments are point numbers, not offsets, and the part is left out;
    // its bytes were read above, so the next record is still found.
    if ((*flags & 0x0002) != 0) {
      auto part = glyph_outline(font, *index, depth + 1, counters);
      if (!part) return std::unexpected(part.error());
      for (Contour& contour : *part) {
        for (OutlinePoint& p : contour) {
          const float x = p.x, y = p.y;
          // The offset is added after the matrix and not scaled by it: x 100 with scale 0.5 and dx
          // 20 becomes 70.
          p.x = xa * x + xc * y + dx;
          p.y = xb * x + xd * y + dy;
        }
        out.push_back(std::move(contour));
      }
    }
    if ((*flags & 0x0020) == 0) return out;
    if (++counters.components > kMaxComponents) return std::unexpected(TrueTypeError::BeyondLimit);
  }
}

// Needs at least one point; glyph_svg skips empty contours. A path must start on the curve, so the
// points are rotated to begin there, or at a midpoint if all are control points.
void write_contour(const Contour& contour, std::string& d) {
  auto on = std::ranges::find_if(contour, &OutlinePoint::on_curve);
  OutlinePoint start{};
  std::vector<OutlinePoint> rest;
  if (on != contour.end()) {
    start = *on;
    rest.insert(rest.end(), on + 1, contour.end());
    rest.insert(rest.end(), contour.begin(), on);
  } else {
    start = {(contour.back().x + contour.front().x) / 2, (contour.back().y + contour.front().y) / 2, true};
    rest = contour;
  }
  rest.push_back(start);
  d += "M" + number(start.x) + " " + number(start.y);
  std::optional<OutlinePoint> pending;
  for (const OutlinePoint& p : rest) {
    if (p.on_curve) {
      if (pending)
        d += "Q" + number(pending->x) + " " + number(pending->y) + " " + number(p.x) + " " + number(p.y);
      else
        d += "L" + number(p.x) + " " + number(p.y);
      pending.reset();
    } else {
      if (pending) {
        // Two control points in a row imply a curve point midway: (0,0) on the curve with controls
        // (10,0) and (10,10) gives M0 0Q10 0 10 5Q10 10 0 0Z.
        const float mx = (pending->x + p.x) / 2, my = (pending->y + p.y) / 2;
        d += "Q" + number(pending->x) + " " + number(pending->y) + " " + number(mx) + " " + number(my);
      }
      pending = p;
    }
  }
  d += "Z";
}

}  // namespace

std::expected<TrueTypeFont, TrueTypeError> parse_truetype(std::vector<std::uint8_t> data) {
  if (data.size() > kFontBytesLimit) return std::unexpected(TrueTypeError::TooLarge);
  if (data.size() < 4) return std::unexpected(TrueTypeError::NotTrueType);
  const bool version1 = data[0] == 0 && data[1] == 1 && data[2] == 0 && data[3] == 0;
  if (!version1 && std::memcmp(data.data(), "true", 4) != 0) return std::unexpected(TrueTypeError::NotTrueType);
  if (data.size() < 6) return std::unexpected(TrueTypeError::Damaged);
  const std::size_t tables = std::size_t((data[4] << 8) | data[5]);
  if (tables > kMaxTables) return std::unexpected(TrueTypeError::BeyondLimit);
  TrueTypeFont font;
  TableRange head, hhea, maxp;
  for (auto [tag, range] : {std::pair<std::string_view, TableRange*>{"head", &head}, {"hhea", &hhea}, {"maxp", &maxp},
                            {"cmap", &font.cmap}, {"loca", &font.loca}, {"glyf", &font.glyf}, {"hmtx", &font.hmtx}}) {
    auto found = find_table(data, tables, tag);
    if (!found) return std::unexpected(found.error());
    *range = *found;
  }
  const Reader h(data, head), hh(data, hhea), m(data, maxp);
  // Covers the furthest field read from each table (bytes 50, 34 and 4, two bytes long), so the
  // dereferences below find a value.
  if (head.length < 52 || hhea.length < 36 || maxp.length < 6) return std::unexpected(TrueTypeError::Damaged);
  font.units_per_em = *h.u16(18);
  const int loc_format = *h.s16(50);
  font.ascender = *hh.s16(4);
  font.descender = *hh.s16(6);
  font.h_metrics_count = *hh.u16(34);
  font.glyph_count = *m.u16(4);
  if (font.units_per_em < 16 || font.units_per_em > 16384 || (loc_format != 0 && loc_format != 1) ||
      font.h_metrics_count == 0 || font.descender >= font.ascender)
    return std::unexpected(TrueTypeError::Damaged);
  font.long_offsets = loc_format == 1;
  // Must follow the last read through h, hh and m, which refer to this vector; the ranges are
  // offsets and survive the move.
  font.data = std::move(data);
  return font;
}

// Searches the best-ranked encoding alone, with no second try in another. Glyph 0, the font's
// glyph for missing characters, counts as not found.
std::optional<std::uint16_t> lookup_glyph(const TrueTypeFont& font, std::uint32_t code_point) {
  const Reader cmap(font.data, font.cmap);
  if (cmap.length() < 4) return std::nullopt;
  const std::size_t records = std::min<std::size_t>(*cmap.u16(2), kMaxEncodings);
  int best = 0;
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < records; ++i) {
    auto platform = cmap.u16(4 + 8 * i), encoding = cmap.u16(6 + 8 * i);
    auto offset = cmap.u32(8 + 8 * i);
    if (!platform || !encoding || !offset) return std::nullopt;
    const int preference = encoding_preference(*platform, *encoding);
    if (preference > best) {
      best = preference;
      chosen = *offset;
    }
  }
  if (best == 0) return std::nullopt;
  auto format = cmap.u16(chosen);
  if (!format) return std::nullopt;
  std::optional<std::uint16_t> glyph;
  if (*format == 4) glyph = format4(cmap, chosen, code_point);
  else if (*format == 12) glyph = format12(cmap, chosen, code_point);
  if (!glyph || *glyph == 0 || *glyph >= font.glyph_count) return std::nullopt;
  return glyph;
}

// A glyph's data runs from its own loca entry to the next one, so loca needs an entry after the
// last glyph. Two equal entries mean a glyph without outline, such as a space, not an error.
std::expected<std::vector<Contour>, TrueTypeError> glyph_outline(const TrueTypeFont& font, std::uint16_t glyph,
                                                                 int depth, OutlineCounters& counters) {
  if (depth > kMaxDepth) return std::unexpected(TrueTypeError::BeyondLimit);
  if (glyph >= font.glyph_count) return std::unexpected(TrueTypeError::Damaged);
  const Reader loca(font.data, font.loca);
  std::optional<std::uint32_t> start, end;
  if (font.long_offsets) {
    start = loca.u32(4 * std::size_t(glyph));
    end = loca.u32(4 * std::size_t(glyph) + 4);
  } else {
    auto s = loca.u16(2 * std::size_t(glyph)), e = loca.u16(2 * std::size_t(glyph) + 2);
    // Short entries are stored halved: 50 and 80 mean bytes 100 to 160 of glyf.
    if (s) start = std::uint32_t(*s) * 2;
    if (e) end = std::uint32_t(*e) * 2;
  }
  if (!start || !end || *end < *start || *end > font.glyf.length) return std::unexpected(TrueTypeError::Damaged);
  if (*start == *end) return std::vector<Contour>{};
  const Reader g(font.data, {font.glyf.offset + *start, std::size_t(*end - *start)});
  auto contours = g.s16(0);
  if (!contours) return std::unexpected(TrueTypeError::Damaged);
  return *contours < 0 ? composite_glyph(font, g, depth, counters) : simple_glyph(g, *contours, counters);
}

std::optional<std::string> glyph_svg(const TrueTypeFont& font, std::uint32_t code_point, int glyph_size,
                                     int canvas_size) {
  auto glyph = lookup_glyph(font, code_point);
  if (!glyph) return std::nullopt;
  OutlineCounters counters;
  auto outline = glyph_outline(font, *glyph, 0, counters);
  if (!outline || std::ranges::all_of(*outline, &Contour::empty)) return std::nullopt;
  const Reader hmtx(font.data, font.hmtx);
  // Glyphs past the last 4-byte entry share its advance: with a count of 3, glyph 7 reads entry 2
  // at byte 8.
  auto advance = hmtx.u16(4 * std::size_t(std::min<int>(*glyph, font.h_metrics_count - 1)));
  if (!advance) return std::nullopt;
  const int u = std::max(canvas_size, 1);
  const int g = std::min(glyph_size == 0 ? 1 : glyph_size, u);
  const float e = float(font.units_per_em);
  // Coordinates stay in font units and the viewBox scales them. With 2048 units per em, glyph size
  // 16 and canvas 24, w is 3072 and the margin 4 pixels or 512 units; an advance of 1792 gives
  // shift_x 128 + 512 = 640.
  const float w = float(u) * e / float(g);
  const float margin = float((u - g) / 2) * e / float(g);
  const float shift_x = (e - float(*advance)) * 0.5F + margin;
  // Sets the middle between ascender and descender at mid-canvas; points are subtracted from it
  // because font y grows upwards and SVG y downwards.
  const float base_y = (e * 0.5F + margin) + float(font.ascender + font.descender) * 0.5F;
  std::string d;
  for (Contour contour : *outline) {
    if (contour.empty()) continue;
    for (OutlinePoint& p : contour) p = {p.x + shift_x, base_y - p.y, p.on_curve};
    write_contour(contour, d);
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(u) + "\" height=\"" + std::to_string(u) +
         "\" viewBox=\"0 0 " + number(w) + " " + number(w) + "\"><path fill=\"#000000\" d=\"" + d + "\"/></svg>\n";
}

// Keeps the request order and leaves out requests that give no SVG, so the result may be shorter
// or empty.
std::vector<std::pair<std::string, std::string>> render_glyph_svgs(const TrueTypeFont& font,
                                                                   const std::vector<GlyphRequest>& requests) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const GlyphRequest& request : requests)
    if (auto svg = glyph_svg(font, request.code_point, request.glyph_size, request.canvas_size))
      out.emplace_back(request.name, std::move(*svg));
  return out;
}

}  // namespace tw
