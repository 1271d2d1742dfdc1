// Icon images out of resources: the PNG header checks, bitmaps with their colour tables and
// masks, and the PNG that is written for decoded pixels.
#include "tw-core/icon_files/icon_image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Bitmap;
using testing::bitmap;

// Feeds PNG heads and bitmaps built in memory to decode_icon_image, which answers with a PNG whose
// bytes are kept, with decoded RGBA pixels, or with nothing when it refuses. The helpers write and
// read big-endian numbers, narrow a result to its pixels and pick out the alpha bytes. The last
// test goes the other way: it takes an encoded PNG apart chunk by chunk, then hands a larger one
// back to the decoder. The number helpers do not check bounds, so an offset needs four bytes left
// in the buffer.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
// The shifts run 24, 16, 8, 0, so the highest byte comes first: 256 is stored as 0, 0, 1, 0.
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// A PNG head: the signature, an IHDR with a sound CRC, and some bytes that are never looked at.
Bytes png_head(std::uint32_t width, std::uint32_t height, int depth, int type) {
  Bytes b = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // The head is 33 bytes: 8 of signature, 4 of length, 4 of type, 13 of data and 4 of CRC.
  // Resizing fills with zeros, which also sets the compression, filter and interlace bytes to 0.
  b.resize(33 + 12);
  put_be32(b, 16, width);
  put_be32(b, 20, height);
  b[24] = std::uint8_t(depth);
  b[25] = std::uint8_t(type);
  // The CRC covers type and data, 4 + 13 = 17 bytes from offset 12, so it has to be computed after
  // the fields are filled in.
  put_be32(b, 29, std::uint32_t(crc32(0, b.data() + 12, 17)));
  return b;
}

// A refusal and a kept PNG both give nullopt, so a value here means that the data was decoded to
// pixels.
std::optional<IconRgba> rgba(const Bytes& data) {
  auto decoded = decode_icon_image(data);
  if (!decoded || !std::holds_alternative<IconRgba>(*decoded)) return std::nullopt;
  return std::get<IconRgba>(*decoded);
}

std::vector<std::uint8_t> alphas(const IconRgba& picture) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 3; i < picture.pixels.size(); i += 4) out.push_back(picture.pixels[i]);
  return out;
}

TEST(IconImage, PngHeadersAreCheckedAndTheBytesKept) {
  struct Case {
    std::uint32_t width, height;
    int depth, type;
    // Sides of 1 and 256 pass while 0 and 257 do not. The depth must also fit the colour type: 16
    // is accepted with types 0 and 4 but refused with the palette type 3.
    bool accepted;
  } cases[] = {
      {256, 256, 8, 6, true}, {257, 257, 8, 6, false}, {1, 1, 2, 0, true},  {16, 0, 8, 6, false},
      {16, 16, 16, 3, false}, {16, 16, 8, 3, true},     {16, 16, 8, 1, false}, {16, 16, 4, 2, false},
      {16, 16, 16, 4, true},  {16, 16, 8, 5, false},    {16, 16, 16, 0, true}, {16, 16, 3, 0, false},
  };
  for (const Case& c : cases) {
    const Bytes head = png_head(c.width, c.height, c.depth, c.type);
    auto decoded = decode_icon_image(head);
    EXPECT_EQ(bool(decoded), c.accepted) << c.width << "x" << c.height << " depth " << c.depth << " type " << c.type;
    if (!decoded) continue;
    ASSERT_TRUE(std::holds_alternative<IconPng>(*decoded));
    // The pixel data is not checked at this stage: a head followed by nothing but zeros is
    // accepted and comes back byte for byte.
    EXPECT_EQ(std::get<IconPng>(*decoded).bytes, head);
    EXPECT_EQ(std::get<IconPng>(*decoded).width, int(c.width));
  }
  Bytes bad_crc = png_head(16, 16, 8, 6);
  // Offset 32 is the last byte of the CRC, so the header fields themselves stay valid.
  bad_crc[32] ^= 1;
  EXPECT_FALSE(decode_icon_image(bad_crc));
  Bytes short_png = png_head(16, 16, 8, 6);
  // One byte less than the 33 of a full head, which cuts into the CRC.
  short_png.resize(32);
  EXPECT_FALSE(decode_icon_image(short_png));
  EXPECT_FALSE(decode_icon_image(Bytes(kIconImageInputLimit + 1, 0)));
  EXPECT_FALSE(decode_icon_image(Bytes(7, 0)));
}

TEST(IconImage, BitmapsTakeTheirTransparencyFromTheMaskUnlessTheyHaveAlpha) {
  // 2 x 2, the top left pixel masked out.
  const std::vector<bool> mask{true, false, false, false};
  // The top byte of each pixel is 0, which counts as having no alpha at all, so the mask decides
  // what is transparent.
  Bitmap zero_alpha{.pixels = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC}, .mask = mask};
  auto a = rgba(bitmap(zero_alpha));
  ASSERT_TRUE(a);
  EXPECT_EQ(alphas(*a), (std::vector<std::uint8_t>{0, 255, 255, 255}));
  EXPECT_EQ((std::vector<std::uint8_t>(a->pixels.begin() + 4, a->pixels.begin() + 8)),
            (std::vector<std::uint8_t>{0x44, 0x55, 0x66, 255}))
      << "BGRA becomes RGBA, rows from the top";

  Bitmap own_alpha = zero_alpha;
  // A single pixel with alpha switches the whole picture over: the other three keep their 0 and
  // turn transparent, although the mask shows two of them.
  own_alpha.pixels[3] = 0x80AABBCC;
  auto b = rgba(bitmap(own_alpha));
  ASSERT_TRUE(b);
  EXPECT_EQ(alphas(*b), (std::vector<std::uint8_t>{0, 0, 0, 0x80})) << "its own alpha; the mask is ignored";

  Bitmap rgb{.bits = 24, .pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC}, .mask = {false, false, false, false}};
  auto c = rgba(bitmap(rgb));
  ASSERT_TRUE(c);
  EXPECT_EQ(alphas(*c), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ((std::vector<std::uint8_t>(c->pixels.begin(), c->pixels.begin() + 3)), (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
  rgb.mask.clear();
  auto d = rgba(bitmap(rgb));
  ASSERT_TRUE(d) << "no mask at all";
  EXPECT_EQ(alphas(*d), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  rgb.mask = mask;
  // The full mask would hide the first pixel. All four stay opaque, so a mask that is cut short is
  // dropped as a whole and not applied in part.
  rgb.cut_mask = true;
  auto e = rgba(bitmap(rgb));
  ASSERT_TRUE(e) << "a mask cut short";
  EXPECT_EQ(alphas(*e), (std::vector<std::uint8_t>{255, 255, 255, 255}));

  // One pixel wide: rows of 4 bytes for colour and mask alike.
  Bitmap narrow{.width = 1, .height = 3, .bits = 24, .pixels = {0x010203, 0x040506, 0x070809}, .mask = {false, true, false}};
  const Bytes narrow_bytes = bitmap(narrow);
  // The header takes 40 bytes. Three colour bytes are padded to a row of 4, and one mask bit is
  // padded to 4 bytes as well.
  EXPECT_EQ(narrow_bytes.size(), 40u + 3 * 4 + 3 * 4);
  auto f = rgba(narrow_bytes);
  ASSERT_TRUE(f);
  EXPECT_EQ(alphas(*f), (std::vector<std::uint8_t>{255, 0, 255}));
  EXPECT_EQ(f->pixels[4], 0x04) << "the middle row";
}

TEST(IconImage, ColourTablesAndBitmapsThatAreRefused) {
  std::vector<std::uint32_t> table16(16);
  // Entry i is the grey with i in each channel, so a decoded colour byte shows directly which
  // index was looked up.
  for (std::uint32_t i = 0; i < 16; ++i) table16[i] = i * 0x010101;
  Bitmap four{.bits = 4, .used = 16, .table = table16, .pixels = {1, 2, 15, 0}, .mask = {false, false, false, true}};
  auto a = rgba(bitmap(four));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pixels[8], 15) << "index 15 of the table";
  EXPECT_EQ(alphas(*a), (std::vector<std::uint8_t>{255, 255, 255, 0}));

  // Nine pixels at one bit each need a second byte. The ninth pixel starts at 8 * 4 = 32 in the
  // RGBA output.
  Bitmap mono{.width = 9, .height = 1, .bits = 1, .table = {0x000000, 0xFFFFFF},
              .pixels = {1, 0, 0, 0, 0, 0, 0, 0, 1}};
  auto m = rgba(bitmap(mono));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pixels[0], 0xFF);
  EXPECT_EQ(m->pixels[4], 0x00);
  EXPECT_EQ(m->pixels[32], 0xFF) << "the ninth pixel, in the next byte's top bit";

  struct Case {
    const char* what;
    Bitmap bitmap;
  } refused[] = {
      {"biClrUsed 17 for 4 bits", {.bits = 4, .used = 17, .table = std::vector<std::uint32_t>(17), .pixels = {0, 0, 0, 0}}},
      {"index 5 of a 4-entry table", {.bits = 4, .used = 4, .table = std::vector<std::uint32_t>(4), .pixels = {0, 5, 0, 0}}},
      {"odd height", {.height_field = 3, .pixels = {0, 0, 0, 0}}},
      {"top-down", {.height_field = -4, .pixels = {0, 0, 0, 0}}},
      {"compressed", {.compression = 3, .pixels = {0, 0, 0, 0}}},
      {"16 bits", {.bits = 16, .pixels = {0, 0, 0, 0}}},
      {"257 wide", {.width = 257, .height = 1, .bits = 32, .pixels = std::vector<std::uint32_t>(257)}},
      {"table past the end", {.bits = 8, .table = std::vector<std::uint32_t>(4), .pixels = {0, 0, 0, 0}}},
  };
  // The height field of an icon bitmap counts colour and mask rows together, so 3 cannot be
  // halved, and a negative value means rows stored from the top. Four bits address 16 colours,
  // which makes 17 too many; a table of 4 ends at index 3.
  for (const Case& c : refused) EXPECT_FALSE(decode_icon_image(bitmap(c.bitmap))) << c.what;
  Bytes cut = bitmap(Bitmap{.pixels = {0, 0, 0, 0}});
  // Each row is 2 * 4 = 8 bytes, so one row is whole and the second has 3 bytes. Missing colour
  // data is refused, unlike a missing mask.
  cut.resize(40 + 8 + 3);  // the colour rows cut short
  EXPECT_FALSE(decode_icon_image(cut));
}

TEST(IconImage, WrittenPngsHoldTheirPixelsInThreeChunks) {
  const IconRgba one{{0x10, 0x20, 0x30, 0x40}, 1, 1};
  const Bytes png = encode_icon_png(one);
  std::vector<std::string> chunks;
  Bytes idat;
  // Chunks start after the 8-byte signature. Each has 12 bytes besides its data, for length, type
  // and CRC, so an IHDR of 13 bytes leads from 8 to 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    const std::string type(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8));
    // The CRC leaves out the length field, hence the start at the type and 4 + length bytes.
    EXPECT_EQ(be32(png, at + 8 + length), std::uint32_t(crc32(0, png.data() + at + 4, 4 + length))) << type;
    if (type == "IDAT") idat.assign(png.begin() + std::ptrdiff_t(at + 8), png.begin() + std::ptrdiff_t(at + 8 + length));
    chunks.push_back(type);
    at += 12 + length;
  }
  EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  Bytes raw(64);
  // uncompress takes the room available in raw_size and puts the real size there, which the resize
  // below needs before the comparison.
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, idat.data(), uLong(idat.size())), Z_OK);
  raw.resize(raw_size);
  // The row begins with its filter byte, 0 for no filter, followed by the four channels.
  EXPECT_EQ(raw, (Bytes{0, 0x10, 0x20, 0x30, 0x40}));

  // What is written reads back as a PNG of its size.
  IconRgba big{Bytes(256 * 256 * 4, 0x7F), 256, 256};
  auto again = decode_icon_image(encode_icon_png(big));
  ASSERT_TRUE(again && std::holds_alternative<IconPng>(*again));
  EXPECT_EQ(std::get<IconPng>(*again).width, 256);
  EXPECT_TRUE(has_alpha(big.pixels));
  // Only each fourth byte counts as alpha; the colour bytes 1 to 6 do not.
  EXPECT_FALSE(has_alpha(Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

}  // namespace
}  // namespace tw
