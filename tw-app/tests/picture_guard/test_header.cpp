/*
 * Feeds hand-built bytes to the header checks: the verdict on a picture that is still arriving,
 * the size read from a header, and the choice of the vector road. Small builders lay out the PNG,
 * JPEG and icon fields at their real offsets and leave the rest zero, so no whole picture is
 * needed. Each test walks a table of inputs and expected answers; verdict_text() turns a verdict
 * into a string that a table row can hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tw-app/picture_guard/header.hpp"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace tw;

// Storing into an unsigned char keeps the low eight bits, so the shifts need no mask. The vector
// must already reach past at + 3.
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = v >> 24;
  b[at + 1] = v >> 16;
  b[at + 2] = v >> 8;
  b[at + 3] = v;
}
// These copy the host's byte order, so the fields are little-endian on a little-endian machine.
void put_le32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put_le16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

Bytes png_head(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // 33 bytes are the 8 of the signature, 4 of length, 4 of type, 13 of data and 4 of checksum. The
  // checksum stays zero.
  b.resize(33, 0);
  put_be32(b, 16, w);
  put_be32(b, 20, h);
  return b;
}

// A JPEG whose frame header sits after `padding` bytes of an application segment.
Bytes jpeg_head(std::uint16_t w, std::uint16_t h, std::size_t padding, bool scan_first = false) {
  Bytes b = {0xFF, 0xD8};
  // A scan segment with nothing in it: its length of 2 counts only the length field itself.
  if (scan_first) b.insert(b.end(), {0xFF, 0xDA, 0, 2});
  while (padding > 0) {
    // A segment's length has 16 bits and includes its own two bytes, so long padding is split:
    // 300,000 bytes become five segments of 60,000.
    std::size_t n = std::min<std::size_t>(padding, 60000);
    b.insert(b.end(), {0xFF, 0xE1, static_cast<unsigned char>((n + 2) >> 8), static_cast<unsigned char>(n + 2)});
    b.resize(b.size() + n, 0x20);
    padding -= n;
  }
  // Height comes before width. With 140 bytes of padding the marker is at 2 + 4 + 140 = 146 and
  // the width ends at 155, so the first 152 bytes do not yet hold the size.
  b.insert(b.end(), {0xFF, 0xC0, 0, 17, 8, static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h),
                     static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w), 3});
  // The frame's length of 17 leaves nine bytes after the component count; twelve zeros cover them.
  b.resize(b.size() + 12, 0);
  return b;
}

// An icon directory with entries (offset, size) and nothing else yet.
Bytes icon_directory(std::vector<std::pair<std::uint32_t, std::uint32_t>> entries, std::size_t total = 0) {
  Bytes b(6 + 16 * entries.size(), 0);
  b[2] = 1;
  put_le16(b, 4, static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // An entry stores its size at byte 8 and its offset at byte 12, the reverse of the order in
    // the pair.
    put_le32(b, 6 + 16 * i + 8, entries[i].second);
    put_le32(b, 6 + 16 * i + 12, entries[i].first);
  }
  // Only ever grows the directory: one entry already takes 6 + 16 = 22 bytes, so a total of 22
  // adds nothing.
  if (total > b.size()) b.resize(total, 0);
  return b;
}

Bytes first(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

std::string verdict_text(const HeaderVerdict& v) {
  if (std::holds_alternative<header_verdict::Go>(v)) return "go";
  if (std::holds_alternative<header_verdict::Wait>(v)) return "wait";
  const auto& e = std::get<header_verdict::Stop>(v).error;
  if (e.kind == PictureErrorKind::TooLarge) return "too-large " + std::to_string(e.width) + "x" + std::to_string(e.height);
  // Other kinds show as their number in the enum, so the "stop 2" rows depend on its order.
  return "stop " + std::to_string(int(e.kind));
}

TEST(PictureHeader, VerdictsForPicturesAsTheyArrive) {
  // 10000x10000 is 100,000,000 pixels, between the two limits: too large as a PNG, allowed as a
  // JPEG.
  constexpr std::uint64_t kPixels = 67'108'864, kJpeg = 268'435'456;
  // The entry claims 200 bytes and only the 33 of the PNG head follow. Its row is not the final
  // call, so the stop has to come from the PNG's size and not from the missing bytes.
  Bytes icon_png = icon_directory({{22, 200}}, 22);
  Bytes big_png_in_icon = png_head(2000, 2000);
  icon_png.insert(icon_png.end(), big_png_in_icon.begin(), big_png_in_icon.end());
  Bytes good_icon = icon_directory({{22, 40}}, 22);
  // A bitmap header of 40 bytes for a 32 pixel icon; its height of 64 counts the colour rows and
  // the mask rows together.
  Bytes bitmap = {40, 0, 0, 0, 32, 0, 0, 0, 64, 0, 0, 0};
  good_icon.insert(good_icon.end(), bitmap.begin(), bitmap.end());
  good_icon.resize(62, 0);
  // The second image needs bytes 78 to 4078 but the data ends at 82. The same bytes stop the final
  // call and wait while more may come.
  Bytes cut_icon = icon_directory({{38, 40}, {78, 4000}}, 38);
  cut_icon.insert(cut_icon.end(), bitmap.begin(), bitmap.end());
  cut_icon.resize(82, 0);
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t appended;  // 0: the final call
    std::uint64_t pixel_limit, jpeg_limit;
    std::string verdict;
  } cases[] = {
      {"huge PNG stops at its head", png_head(10000, 10000), 24, kPixels, kJpeg, "too-large 10000x10000"},
      {"huge JPEG goes with the JPEG limit", jpeg_head(10000, 10000, 0), 40, kPixels, kJpeg, "go"},
      {"size probe refuses a fitting PNG", png_head(10, 20), 33, 0, 0, "too-large 10x20"},
      {"size probe refuses a JPEG too", jpeg_head(30, 40, 0), 40, 0, 0, "too-large 30x40"},
      {"a side of 0", png_head(0, 50), 33, kPixels, kJpeg, "too-large 0x50"},
      {"scan before any frame", jpeg_head(30, 40, 0, true), 50, kPixels, kJpeg, "go"},
      {"frame at 150 not yet complete", first(jpeg_head(30, 40, 140), 152),
       152, kPixels, kJpeg, "wait"},
      {"frame at 150", jpeg_head(30, 40, 140), 170, 0, 0, "too-large 30x40"},
      {"frame after 300,000 bytes waits", first(jpeg_head(30, 40, 300000), 200000),
       1000, 0, 0, "wait"},
      {"frame after 300,000 bytes goes at 256 KiB",
       first(jpeg_head(30, 40, 300000), 262144), 1000, 0, 0, "go"},
      {"GIF waits", Bytes{'G', 'I', 'F'}, 3, kPixels, kJpeg, "wait"},
      {"GIF goes on the final call", Bytes{'G', 'I', 'F'}, 0, kPixels, kJpeg, "go"},
      {"20,000 icon entries", Bytes{0, 0, 1, 0, 0x20, 0x4E}, 6, kPixels, kJpeg, "stop 2"},
      {"icon image 70 MB in", icon_directory({{38, 40}, {70'000'000, 40}}, 38), 38, kPixels, kJpeg, "stop 2"},
      {"icon with a 2000 px PNG", icon_png, icon_png.size(), kPixels, kJpeg, "stop 2"},
      {"complete icon", good_icon, good_icon.size(), kPixels, kJpeg, "go"},
      {"icon cut short, final", cut_icon, 0, kPixels, kJpeg, "stop 2"},
      {"icon cut short, still arriving", cut_icon, 8, kPixels, kJpeg, "wait"},
      {"TIFF goes at once", tiff, tiff.size(), 0, 0, "go"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(verdict_text(judge_picture_header(c.bytes, c.appended, c.pixel_limit, c.jpeg_limit)), c.verdict) << c.what;
}

TEST(PictureHeader, SizesOfTheSixFormats) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x01, 0xC8, 0x00};
  Bytes bmp(26, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  // The info header's size is at 14, the width at 18 and the height at 22. A negative height means
  // rows stored from the top, and its size is read as 480.
  put_le32(bmp, 14, 40);
  put_le32(bmp, 18, 640);
  put_le32(bmp, 22, static_cast<std::uint32_t>(-480));
  Bytes bmp_far = bmp;
  put_le32(bmp_far, 10, 2'000'000);
  Bytes webp_lossless = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 0, 0, 0, 0, 0x2F};
  // The lossless format packs width minus one into 14 bits and height minus one into the next 14,
  // so 99 and 49 mean 100x50.
  std::uint32_t bits = (99u) | (49u << 14);
  webp_lossless.resize(25);
  put_le32(webp_lossless, 21, bits);
  Bytes webp_x = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  webp_x.resize(30, 0);
  webp_x[24] = 0xFF;  // 255 + 1
  webp_x[27] = 0x09;  // 9 + 1
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  } cases[] = {
      {"PNG", png_head(640, 480), std::pair{640u, 480u}},
      {"PNG of 0 by 0", png_head(0, 0), std::nullopt},
      {"JPEG", jpeg_head(6000, 4000, 100), std::pair{6000u, 4000u}},
      {"GIF", gif, std::pair{300u, 200u}},
      {"BMP stored top-down", bmp, std::pair{640u, 480u}},
      {"BMP with pixels far away", bmp_far, std::nullopt},
      {"WebP lossless", webp_lossless, std::pair{100u, 50u}},
      {"WebP extended", webp_x, std::pair{256u, 10u}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_size_from_header(c.bytes), c.size) << c.what;
}

TEST(PictureHeader, WhatGoesToTheVectorRoad) {
  auto bytes = [](std::string text) { return Bytes(text.begin(), text.end()); };
  Bytes late_svg(5000, 'a');
  std::memcpy(late_svg.data() + 3000, "<SVG", 4);
  Bytes too_late_svg(5000, 'a');
  // The tag fills bytes 4093 to 4096, so its last letter lies just outside the first 4096 bytes.
  std::memcpy(too_late_svg.data() + 4093, "<svg", 4);
  struct Case {
    const char* what;
    Bytes bytes;
    bool vector;
  } cases[] = {
      {"spaces then xml", bytes("  \n\t<?xml version='1.0'?>"), true},
      {"byte-order mark then svg", bytes("\xEF\xBB\xBF<svg/>"), true},
      {"UTF-16", Bytes{0xFF, 0xFE, '<', 0}, true},
      {"capital svg inside", late_svg, true},
      {"svg past 4 KiB", too_late_svg, false},
      {"PNG", png_head(1, 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_vector_picture(c.bytes), c.vector) << c.what;
}

}  // namespace
