#include "tw-app/photo_rotate/png_rotate.hpp"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string_view>
#include <utility>

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kPixelLimit = 100'000'000;
constexpr std::uint64_t kDecodedLimit = 400'000'000;
constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Chunks whose meaning a quarter turn leaves as it was.
constexpr std::string_view kKeptAsTheyAre[] = {"PLTE", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB", "cICP", "mDCV",
                                               "cLLI", "bKGD", "hIST", "tRNS", "sPLT", "tIME", "iTXt", "tEXt",
                                               "zTXt", "eXIf"};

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

struct Image {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, color_type = 0;
  std::size_t pixel_bytes = 0;
  std::vector<png_color> palette;
  Bytes pixels;
  std::vector<png_bytep> rows;
};

struct Reader {
  const Bytes* data;
  std::size_t at;
};

void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->data->size() - reader->at < count) png_error(png, "truncated");
  std::memcpy(out, reader->data->data() + reader->at, count);
  reader->at += count;
}

void append_bytes(png_structp png, png_bytep bytes, png_size_t count) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + count);
}
void no_flush(png_structp) {}

// Decodes at the file's own depth: samples of fewer than 8 bits get a byte each, nothing else
// is converted. Everything that outlives a jump back from libpng lives in `image`.
bool decode(const Bytes& file, Image& image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Reader reader{&file, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_bytes);
  // Chunks libpng does not know are carried over from the file itself.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bit_depth = png_get_bit_depth(png, info);
  image.color_type = png_get_color_type(png, info);
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > kPixelLimit)
    png_error(png, "too large");
  if (image.bit_depth < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.pixel_bytes = static_cast<std::size_t>(png_get_channels(png, info)) * (image.bit_depth == 16 ? 2 : 1);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != image.pixel_bytes * image.width ||
      static_cast<std::uint64_t>(row_bytes) * image.height > kDecodedLimit)
    png_error(png, "unexpected layout");
  png_colorp palette = nullptr;
  int colours = 0;
  if (png_get_PLTE(png, info, &palette, &colours) != 0) image.palette.assign(palette, palette + colours);
  image.pixels.resize(row_bytes * image.height);
  image.rows.resize(image.height);
  for (png_uint_32 y = 0; y < image.height; ++y) image.rows[y] = image.pixels.data() + row_bytes * y;
  png_read_image(png, image.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void turn(Image& image, bool clockwise) {
  const std::size_t pb = image.pixel_bytes, w = image.width, h = image.height;
  Bytes turned(image.pixels.size());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t nx = clockwise ? h - 1 - y : y, ny = clockwise ? x : w - 1 - x;
      std::memcpy(turned.data() + (ny * h + nx) * pb, image.pixels.data() + (y * w + x) * pb, pb);
    }
  image.pixels = std::move(turned);
  std::swap(image.width, image.height);
  image.rows.resize(image.height);
  for (png_uint_32 y = 0; y < image.height; ++y) image.rows[y] = image.pixels.data() + pb * image.width * y;
}

// The header, palette and image data only: the other chunks come from the original file.
bool encode(Image& image, Bytes& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty())
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  png_write_info(png, info);
  if (image.bit_depth < 8) png_set_packing(png);
  png_write_image(png, image.rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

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
  Image image;
  if (!decode(file, image)) return std::nullopt;
  turn(image, clockwise);
  Bytes encoded;
  if (!encode(image, encoded)) return std::nullopt;
  const auto fresh = chunks_of(encoded);
  if (!fresh) return std::nullopt;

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
               safe_to_copy(c.type)) {
      append_chunk(out, file, c);
    }
    // Any other chunk may describe the old pixel layout and is left out, as PNG asks of editors.
  }
  if (!data_written) return std::nullopt;
  return out;
}

}  // namespace tw
