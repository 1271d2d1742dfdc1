/*
 * Turns a font file into a picture of sample text in RGBA pixels with colour premultiplied by
 * alpha. The font is read whole within a byte limit and opened from memory; its vertical metrics
 * then place the sample lines, which fixes the canvas height before any pixel is allocated.
 * Painting follows line by line and glyph by glyph, each glyph rasterised into a reused coverage
 * buffer and merged into the canvas. The open face is shared state: painting sets its size and
 * transform, so lines must be painted one after another.
 */
#include "tw-core/preview/font_sample.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>

#include "tw-core/preview/preview_file.hpp"

namespace tw {

namespace {

struct SampleLine {
  const char* text;  // null: the font's name
  // Multiplied by the scale, this is the height from ascender to descender, not the em size.
  int size;          // 0: a blank gap
};

constexpr std::array<SampleLine, 9> kSample = {{
    {nullptr, 36},
    {"", 0},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 22},
    {"abcdefghijklmnopqrstuvwxyz", 22},
    {"0123456789 .,:;!?&@#%()[]", 22},
    {"", 0},
    {"The quick brown fox jumps over the lazy dog.", 14},
    {"The quick brown fox jumps over the lazy dog.", 22},
    {"The quick brown fox jumps over the lazy dog.", 36},
}};

struct Library {
  FT_Library handle = nullptr;
  Library() {
    // A failed start leaves null, which the caller tests and the destructor skips.
    if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
  }
  ~Library() {
    if (handle != nullptr) FT_Done_FreeType(handle);
  }
};

struct Face {
  FT_Face handle = nullptr;
  ~Face() {
    if (handle != nullptr) FT_Done_Face(handle);
  }
};

// The first record of the name ID in table order from a Unicode or Windows (symbol or BMP)
// platform whose text decodes and is not all white space.
std::optional<std::string> font_display_name(FT_Face face, FT_UShort name_id) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName record;
    // Fonts without a name table report a count of zero and so end with no name.
    if (FT_Get_Sfnt_Name(face, i, &record) != 0 || record.name_id != name_id) continue;
    const bool platform = record.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                          (record.platform_id == TT_PLATFORM_MICROSOFT &&
                           (record.encoding_id == TT_MS_ID_SYMBOL_CS || record.encoding_id == TT_MS_ID_UNICODE_CS));
    if (!platform) continue;
    gsize written = 0;
    char* text = g_convert(reinterpret_cast<const char*>(record.string), static_cast<gssize>(record.string_len), "UTF-8",
                           "UTF-16BE", nullptr, &written, nullptr);
    if (text == nullptr) continue;
    // The record's bytes are counted, not NUL-terminated, so the converted length is used here.
    // The check below stops at a first NUL, as painting does.
    std::string name(text, written);
    g_free(text);
    bool visible = false;
    for (const char* p = name.c_str(); *p != '\0'; p = g_utf8_next_char(p)) visible = visible || !g_unichar_isspace(g_utf8_get_char(p));
    if (visible) return name;
  }
  return std::nullopt;
}

struct Line {
  std::string text;
  double size = 0;  // device pixels
  double baseline = 0;
  double left = 0;
};

// The part of a loaded outline glyph, drawn with its origin at (x, y) of the canvas, that falls
// on the canvas: columns [left, right), rows [top, bottom). Empty when it misses the canvas.
struct Clip {
  long left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] bool empty() const { return left >= right || top >= bottom; }
};

// Uses the control box, which is quick to compute and may exceed the glyph but never cuts it. With
// x = 16, xMin = -70 and xMax = 650, the columns are 16 - 2 = 14 up to 16 + 11 = 27.
Clip canvas_clip(const FT_Outline& outline, long x, long y, const FontPreview& canvas) {
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // 26.6 units with y up; whole pixels around them.
  const auto floor_px = [](FT_Pos v) { return static_cast<long>(v >= 0 ? v / 64 : -((-v + 63) / 64)); };
  const auto ceil_px = [&](FT_Pos v) { return -floor_px(-v); };
  Clip clip;
  clip.left = std::max(0L, x + floor_px(box.xMin));
  clip.right = std::min(static_cast<long>(canvas.width), x + ceil_px(box.xMax));
  // Rows grow downwards and outlines upwards, so the top comes from yMax and the bottom from yMin.
  clip.top = std::max(0L, y - ceil_px(box.yMax));
  clip.bottom = std::min(static_cast<long>(canvas.height), y - floor_px(box.yMin));
  return clip;
}

// Paints one line; false when the preview was cancelled. A glyph is rasterised only where it
// meets the canvas: a hostile font's glyph may be scaled to tens of thousands of pixels, whose
// whole bitmap would take a gigabyte.
bool paint_line(FT_Face face, const Line& line, double s, std::uint32_t colour, FontPreview& canvas,
                std::vector<std::uint8_t>& coverage, GCancellable* cancellable) {
  const std::uint8_t red = colour & 0xFF;
  const std::uint8_t green = (colour >> 8) & 0xFF;
  const std::uint8_t blue = (colour >> 16) & 0xFF;
  // Font units to device pixels: s pixels per unit is s * units-per-em pixels per em.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(s * face->units_per_EM * 64)), 72, 72) != 0)
    return true;
  double x = line.left;
  FT_UInt previous = 0;
  bool first = true;
  for (const char* p = line.text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    if (g_cancellable_is_cancelled(cancellable)) return false;
    const FT_UInt glyph = FT_Get_Char_Index(face, g_utf8_get_char(p));
    if (!first && FT_HAS_KERNING(face)) {
      // Unscaled kerning is in font units, like the advance, so both are multiplied by s and the
      // pen position gathers no rounding to whole pixels.
      FT_Vector kern{};
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &kern) == 0) x += kern.x * s;
    }
    first = false;
    previous = glyph;
    // Text past the right edge is cut off, not wrapped.
    if (x >= canvas.width) return true;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
    // Taken before the second load, which overwrites the glyph slot with the scaled outline.
    const double advance = face->glyph->advance.x * s;
    const double ix = std::floor(x);
    const double iy = std::floor(line.baseline);
    // Only the fraction of a pixel goes into the outline; the whole part is added by the clip. A
    // pen at 20.25 gives 20 and a shift of 16; a baseline at 40.5 gives 40 and -32, since y points
    // up here.
    FT_Vector shift{static_cast<FT_Pos>(std::lround((x - ix) * 64)), -static_cast<FT_Pos>(std::lround((line.baseline - iy) * 64))};
    FT_Set_Transform(face, nullptr, &shift);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0) {
      FT_Outline& outline = face->glyph->outline;
      const Clip clip = canvas_clip(outline, static_cast<long>(ix), static_cast<long>(iy), canvas);
      if (!clip.empty()) {
        // The clip's lower left corner becomes the outline's origin.
        const long origin_x = static_cast<long>(ix), origin_y = static_cast<long>(iy);
        // With ix = 16 and a left edge of 14, the outline moves right by 128, two pixels. With iy
        // = 40 and a bottom of 45, it moves up by 320, so the five rows below the baseline fit.
        FT_Outline_Translate(&outline, -(clip.left - origin_x) * 64, -(origin_y - clip.bottom) * 64);
        FT_Bitmap bitmap{};
        bitmap.width = static_cast<unsigned>(clip.right - clip.left);
        bitmap.rows = static_cast<unsigned>(clip.bottom - clip.top);
        // A positive pitch puts the top row first, matching the canvas.
        bitmap.pitch = static_cast<int>(bitmap.width);
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        bitmap.num_grays = 256;
        // Must be zeroed for each glyph, because the rasteriser writes only where the outline has
        // coverage.
        coverage.assign(static_cast<std::size_t>(bitmap.width) * bitmap.rows, 0);
        bitmap.buffer = coverage.data();
        if (FT_Outline_Get_Bitmap(face->glyph->library, &outline, &bitmap) == 0) {
          for (unsigned row = 0; row < bitmap.rows; ++row) {
            const std::size_t py = static_cast<std::size_t>(clip.top) + row;
            for (unsigned col = 0; col < bitmap.width; ++col) {
              const std::uint8_t alpha = coverage[static_cast<std::size_t>(row) * bitmap.width + col];
              std::uint8_t* pixel = &canvas.pixels[(py * canvas.width + static_cast<std::size_t>(clip.left) + col) * 4];
              // Where glyphs overlap, the stronger coverage wins instead of adding up.
              if (alpha <= pixel[3]) continue;
              pixel[0] = static_cast<std::uint8_t>(red * alpha / 255);
              pixel[1] = static_cast<std::uint8_t>(green * alpha / 255);
              pixel[2] = static_cast<std::uint8_t>(blue * alpha / 255);
              pixel[3] = alpha;
            }
          }
        }
      }
    }
    // The transform stays on the face until replaced, so it is cleared before the next glyph is
    // loaded.
    FT_Set_Transform(face, nullptr, nullptr);
    x += advance;
  }
  return true;
}

}  // namespace

std::optional<FontPreview> render_font_preview(const std::string& path, int width, int scale, std::uint32_t colour,
                                               GCancellable* cancellable) {
  UniqueFd fd = open_preview_file(path);
  if (!fd) return std::nullopt;
  // One byte beyond the limit is requested, so that a file of exactly the limit can be told from a
  // larger one.
  std::optional<std::string> data = read_prefix(fd.get(), kFontByteLimit + 1);
  if (!data || g_cancellable_is_cancelled(cancellable) || data->size() > kFontByteLimit) return std::nullopt;
  // Order matters: the face reads from `data` without copying it and belongs to the library, so it
  // must be destroyed before both. Reverse destruction of these locals ensures that.
  Library library;
  if (library.handle == nullptr) return std::nullopt;
  Face face;
  if (FT_New_Memory_Face(library.handle, reinterpret_cast<const FT_Byte*>(data->data()), static_cast<FT_Long>(data->size()),
                         0, &face.handle) != 0 ||
      !FT_IS_SCALABLE(face.handle))
    return std::nullopt;
  FontPreview preview;
  preview.name = font_display_name(face.handle, TT_NAME_ID_FULL_NAME)
                     .value_or(font_display_name(face.handle, TT_NAME_ID_FONT_FAMILY).value_or(""));
  scale = std::clamp(scale, 1, 8);
  width = std::clamp(width, 1, 65'535);
  // Both factors are clamped first, so the product cannot overflow. A width of 1,000 at scale 4 is
  // capped at 2,400, while the text keeps its full scale.
  preview.width = static_cast<std::uint32_t>(std::clamp(width * scale, 1, 2'400));
  const double ascender = face.handle->ascender;
  const double descender = face.handle->descender;
  const double gap = face.handle->height - (ascender - descender);
  // This height divides every size below, so zero or less is refused.
  if (ascender - descender <= 0) return std::nullopt;
  std::vector<Line> lines;
  double y = 16.0 * scale;
  for (const SampleLine& entry : kSample) {
    const std::string text = entry.text == nullptr ? preview.name : entry.text;
    // Also taken when the font has no usable name: the title line becomes a gap.
    if (text.empty()) {
      y += 12.0 * scale;
      continue;
    }
    const double size = entry.size * scale;
    const double s = size / (ascender - descender);
    // With ascender 900, descender -300, height 1,260 and scale 1, the 36-pixel title has s =
    // 0.03, a baseline at 16 + 27 = 43, and leaves y at 43 + 9 + 1.8 = 53.8.
    const double baseline = y + ascender * s;
    y = baseline - descender * s + gap * s;
    // Checked at each line, so extreme metrics end the preview before the height is cast to an
    // integer or used to allocate pixels.
    if (!std::isfinite(y) || y < 0 || y > 4'096) return std::nullopt;
    lines.push_back({text, size, baseline, 16.0 * scale});
  }
  const double bottom = std::ceil(y + 16.0 * scale);
  if (bottom > 4'096) return std::nullopt;
  preview.height = std::max<std::uint32_t>(static_cast<std::uint32_t>(bottom), 1);
  preview.pixels.assign(static_cast<std::size_t>(preview.width) * preview.height * 4, 0);
  std::vector<std::uint8_t> coverage;  // one glyph's clipped coverage, at most the canvas
  for (const Line& line : lines)
    if (!paint_line(face.handle, line, line.size / (ascender - descender), colour, preview, coverage, cancellable))
      return std::nullopt;
  return preview;
}

}  // namespace tw
