#include "tw-app/photo_rotate/png_rotate.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr PictureLimits kRotationLimits{100'000'000, 0, {10, 0}};
constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Chunks whose meaning a quarter turn and the new 8-bit RGB(A) encoding leave as they were. The
// palette, transparency, significant bits, background and histogram speak of the old pixel
// layout and are left out; the colour profile is kept for pictures in colour only, as a grey
// one does not describe RGB pixels.
constexpr std::string_view kKeptAsTheyAre[] = {"cHRM", "gAMA", "sRGB", "cICP", "mDCV", "cLLI", "sPLT",
                                               "tIME", "iTXt", "tEXt", "zTXt", "eXIf"};

std::uint32_t be32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}
void put_be32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct Chunk {
  std::string_view type;
  std::size_t start = 0;   // of the length field
  std::uint32_t length = 0;
  std::size_t size() const { return 12 + static_cast<std::size_t>(length); }
};

std::optional<std::vector<Chunk>> chunks_of(const Bytes& png) {
  if (png.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
    return std::nullopt;
  std::vector<Chunk> chunks;
  std::size_t at = sizeof kSignature;
  for (;;) {
    if (png.size() - at < 12) return std::nullopt;
    const std::uint32_t length = be32(png.data() + at);
    if (length > 0x7FFFFFFFu || png.size() - at - 12 < length) return std::nullopt;
    const auto* type = reinterpret_cast<const char*>(png.data() + at + 4);
    if (!std::all_of(type, type + 4, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
      return std::nullopt;
    chunks.push_back(Chunk{std::string_view(type, 4), at, length});
    at += chunks.back().size();
    if (chunks.back().type == "IEND") break;
  }
  if (chunks.front().type != "IHDR" || chunks.front().length != 13) return std::nullopt;
  return chunks;
}

bool critical(std::string_view type) { return type[0] >= 'A' && type[0] <= 'Z'; }
bool safe_to_copy(std::string_view type) { return type[3] >= 'a' && type[3] <= 'z'; }

void append_chunk(Bytes& out, const Bytes& from, const Chunk& chunk) {
  const auto begin = from.begin() + static_cast<std::ptrdiff_t>(chunk.start);
  out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(chunk.size()));
}

}  // namespace

std::optional<Bytes> rotated_png(const Bytes& file, bool clockwise) {
  const auto chunks = chunks_of(file);
  if (!chunks) return std::nullopt;
  for (const Chunk& c : *chunks) {
    // An animation's frames would be left unturned.
    if (c.type == "acTL" || c.type == "fcTL" || c.type == "fdAT") return std::nullopt;
    if (critical(c.type) && c.type != "IHDR" && c.type != "PLTE" && c.type != "IDAT" && c.type != "IEND")
      return std::nullopt;
  }
  const std::uint8_t* header = file.data() + chunks->front().start + 8;
  const std::uint8_t depth = header[8], colour_type = header[9];
  // 16-bit samples would come back with 8: the picture is left as it is instead.
  if (depth == 16) return std::nullopt;
  const bool in_colour = (colour_type & 2) != 0;

  auto decoded = decode_picture(PictureSource::reader(bytes_reader(PictureBytes(file.begin(), file.end()))), INT_MAX,
                                INT_MAX, kRotationLimits, nullptr);
  if (!decoded || !decoded->pixbuf) return std::nullopt;
  Ref<GdkPixbuf> turned = adopt(gdk_pixbuf_rotate_simple(
      decoded->pixbuf.get(), clockwise ? GDK_PIXBUF_ROTATE_CLOCKWISE : GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE));
  if (!turned) return std::nullopt;
  gchar* buffer = nullptr;
  gsize length = 0;
  if (!gdk_pixbuf_save_to_bufferv(turned.get(), &buffer, &length, "png", nullptr, nullptr, nullptr)) return std::nullopt;
  const Bytes encoded(reinterpret_cast<const std::uint8_t*>(buffer), reinterpret_cast<const std::uint8_t*>(buffer) + length);
  g_free(buffer);
  const auto fresh = chunks_of(encoded);
  if (!fresh || std::ranges::any_of(*fresh, [](const Chunk& f) { return f.type == "PLTE"; })) return std::nullopt;

  Bytes out(std::begin(kSignature), std::end(kSignature));
  bool data_written = false;
  for (const Chunk& c : *chunks) {
    if (c.type == "IHDR") {
      append_chunk(out, encoded, fresh->front());
    } else if (c.type == "IDAT") {
      if (std::exchange(data_written, true)) continue;
      for (const Chunk& f : *fresh)
        if (f.type == "IDAT") append_chunk(out, encoded, f);
    } else if (c.type == "pHYs") {
      if (c.length != 9) continue;
      // Pixels per unit across and down trade places.
      const std::size_t at = out.size();
      append_chunk(out, file, c);
      std::uint8_t* data = out.data() + at + 8;
      const std::uint32_t across = be32(data), down = be32(data + 4);
      put_be32(data, down);
      put_be32(data + 4, across);
      put_be32(data + 9, static_cast<std::uint32_t>(crc32(0, out.data() + at + 4, 4 + 9)));
    } else if (c.type == "IEND" || std::ranges::find(kKeptAsTheyAre, c.type) != std::end(kKeptAsTheyAre) ||
               (c.type == "iCCP" && in_colour) || safe_to_copy(c.type)) {
      append_chunk(out, file, c);
    }
    // Any other chunk may describe the old pixel layout and is left out, as PNG asks of editors.
  }
  if (!data_written) return std::nullopt;
  return out;
}

}  // namespace tw
