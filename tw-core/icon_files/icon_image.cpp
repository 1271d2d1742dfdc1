/*
 * Turns the bytes of one icon resource into a DecodedIcon, and RGBA pixels into a PNG file.
 * decode_icon_image chooses the path by the first eight bytes: with the PNG signature the data
 * goes to check_png, which tests the header and copies the file unchanged; otherwise decode_bitmap
 * reads it as a bitmap, turning the rows over and reordering the colours. Either path answers
 * nothing at the first check that fails. encode_icon_png goes the other way and shares the
 * big-endian and checksum helpers. No state is kept between calls.
 */
#include "tw-core/icon_files/icon_image.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "tw-core/icon_files/bounded_file.hpp"

namespace tw {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{137, 80, 78, 71, 13, 10, 26, 10};

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
         std::uint32_t(b[at + 3]);
}

std::uint32_t crc_of(std::span<const std::uint8_t> bytes) {
  return std::uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

bool png_depth_allowed(int type, int depth) {
  switch (type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 2: case 4: case 6: return depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return false;
  }
}

std::optional<DecodedIcon> check_png(std::span<const std::uint8_t> data) {
  // 33 bytes are the signature (8), the IHDR length and type (4 + 4), its body (13) and its
  // checksum (4), so the fixed offsets read below all lie inside the data.
  if (data.size() < 33 || be32(data, 8) != 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  // The checksum covers type and body, 17 bytes from offset 12, but not the length before them.
  // Chunks after IHDR are kept without being read.
  if (crc_of(data.subspan(12, 17)) != be32(data, 29)) return std::nullopt;
  if (!png_depth_allowed(data[25], data[24])) return std::nullopt;
  const std::uint32_t width = be32(data, 16), height = be32(data, 20);
  // The sizes are unsigned here, so one with its top bit set is simply too large, and the casts to
  // int below lose nothing.
  if (width < 1 || width > 256 || height < 1 || height > 256) return std::nullopt;
  return IconPng{std::vector<std::uint8_t>(data.begin(), data.end()), int(width), int(height)};
}

std::optional<DecodedIcon> decode_bitmap(std::span<const std::uint8_t> data) {
  if (data.size() < 36) return std::nullopt;
  const std::uint32_t header = le32(data, 0);
  if (header < 40 || header > 124) return std::nullopt;
  const auto width = std::int32_t(le32(data, 4));
  const auto full_height = std::int32_t(le32(data, 8));
  if (width < 1 || width > 256) return std::nullopt;
  // An icon's bitmap states the height of its colour rows and mask rows together: 64 means a
  // picture 32 pixels high. A negative height, which stands for rows stored from the top, is
  // refused.
  if (full_height < 0 || full_height % 2 != 0 || full_height / 2 < 1 || full_height / 2 > 256) return std::nullopt;
  const int height = full_height / 2;
  const int bits = le16(data, 14);
  if (le32(data, 16) != 0) return std::nullopt;  // compressed
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;

  std::size_t colours = 0;
  if (bits <= 8) {
    const std::uint32_t used = data.size() >= 36 ? le32(data, 32) : 0;
    const std::size_t full = std::size_t(1) << bits;
    if (used > full) return std::nullopt;
    // Zero means a full palette, so 4 bits give 16 entries.
    colours = used != 0 ? used : full;
  }
  const std::size_t table = header;
  if (table + colours * 4 > data.size()) return std::nullopt;
  const std::size_t pixels_at = table + colours * 4;
  // Rows are padded to whole 32-bit words: 17 pixels at 4 bits are 68 bits, which take three words
  // or 12 bytes.
  const std::size_t stride = ((std::size_t(width) * bits + 31) / 32) * 4;
  // With this check passed, the pixel loop can read each row without testing bounds again.
  if (pixels_at + stride * height > data.size()) return std::nullopt;

  IconRgba out{std::vector<std::uint8_t>(std::size_t(width) * height * 4), width, height};
  for (int y = 0; y < height; ++y) {
    // The bottom row is stored first, while IconRgba wants the top row first.
    const std::uint8_t* row = data.data() + pixels_at + stride * std::size_t(height - 1 - y);
    std::uint8_t* dst = out.pixels.data() + std::size_t(y) * width * 4;
    for (int x = 0; x < width; ++x, dst += 4) {
      if (bits == 32 || bits == 24) {
        const std::uint8_t* p = row + std::size_t(x) * (bits / 8);
        dst[0] = p[2];
        dst[1] = p[1];
        dst[2] = p[0];
        dst[3] = bits == 32 ? p[3] : 255;
        continue;
      }
      const std::size_t bit = std::size_t(x) * bits;
      // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 2 gives bit 8 and
      // shift 4, the high half of byte 1; x = 3 gives shift 0, the low half.
      const int shift = 8 - bits - int(bit % 8);
      const std::size_t index = (row[bit / 8] >> shift) & ((1U << bits) - 1);
      // A palette may be shorter than the bit depth allows; an index past its end would read pixel
      // bytes as a colour.
      if (index >= colours) return std::nullopt;
      const std::uint8_t* entry = data.data() + table + index * 4;
      dst[0] = entry[2];
      dst[1] = entry[1];
      dst[2] = entry[0];
      dst[3] = 255;
    }
  }

  const std::size_t mask_at = pixels_at + stride * height;
  const std::size_t mask_stride = ((std::size_t(width) + 31) / 32) * 4;
  // Some 32-bit icons leave the alpha byte at zero throughout and rely on the mask. One nonzero
  // alpha is enough for the mask to be ignored.
  const bool own_alpha = bits == 32 && has_alpha(out.pixels);
  if (!own_alpha && mask_at + mask_stride * height <= data.size()) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = data.data() + mask_at + mask_stride * std::size_t(height - 1 - y);
      for (int x = 0; x < width; ++x) {
        const bool clear = ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
        out.pixels[(std::size_t(y) * width + x) * 4 + 3] = clear ? 0 : 255;
      }
    }
  }
  return out;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// `type` must be four characters, since the checksum is taken over 4 + body.size() bytes from
// where it starts.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> body) {
  put_be32(out, std::uint32_t(body.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc_of(std::span(out).subspan(type_at, 4 + body.size())));
}

}  // namespace

std::optional<DecodedIcon> decode_icon_image(std::span<const std::uint8_t> data) {
  if (data.size() > kIconImageInputLimit || data.size() < 8) return std::nullopt;
  if (std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin())) return check_png(data);
  return decode_bitmap(data);
}

std::vector<std::uint8_t> encode_icon_png(const IconRgba& picture) {
  const std::size_t stride = std::size_t(picture.width) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    // Each PNG row begins with its filter number; 0 means the bytes follow as they are.
    raw.push_back(0);
    // GCC 14 warns of an overflow inside vector::insert that cannot happen (its own false warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    raw.insert(raw.end(), picture.pixels.begin() + std::ptrdiff_t(y * stride),
               picture.pixels.begin() + std::ptrdiff_t((y + 1) * stride));
#pragma GCC diagnostic pop
  }
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6);
  packed.resize(packed_size);

  std::vector<std::uint8_t> out(kPngSignature.begin(), kPngSignature.end());
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, std::uint32_t(picture.width));
  put_be32(ihdr, std::uint32_t(picture.height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

bool has_alpha(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 0) return true;
  return false;
}

}  // namespace tw
