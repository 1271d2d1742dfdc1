// Picture facts from a file's first bytes: containers built byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "tw-core/media/picture_details.hpp"

namespace tw {
namespace {

std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le32(std::int32_t v) {
  const auto u = std::uint32_t(v);
  return {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}
std::string chunk(const std::string& type, const std::string& data) {
  return be32(std::uint32_t(data.size())) + type + data + std::string(4, '\0');
}
const std::string kPng("\x89PNG\r\n\x1a\n", 8);

MediaDetails read(const std::string& bytes) {
  MediaDetails record;
  read_picture_details(bytes, record);
  return record;
}

TEST(PictureDetails, PngFactsAndTexts) {
  const std::string ihdr = be32(640) + be32(480) + std::string("\x08\x06\x00\x00\x00", 5);
  const std::string png = kPng + chunk("IHDR", ihdr) + chunk("pHYs", be32(2835) + be32(2835) + "\x01") +
                          chunk("tEXt", std::string("Description\0 first ", 19)) +
                          chunk("tEXt", std::string("Comment\0second", 14)) +
                          chunk("iTXt", std::string("Title\0\0\0en\0T\0T\xC3\xADtulo", 20)) + chunk("IDAT", "x") +
                          chunk("tEXt", std::string("Author\0after the data", 21));
  MediaDetails d = read(png);
  EXPECT_EQ(d.width, 640u);
  EXPECT_EQ(d.height, 480u);
  EXPECT_EQ(d.bit_depth, 32u);
  ASSERT_TRUE(d.resolution);
  EXPECT_NEAR(d.resolution->first, 72.009, 0.001);
  EXPECT_TRUE(d.rating_readable);
  EXPECT_EQ(d.comments, "first");
  EXPECT_EQ(d.title, "T\u00EDtulo");
  EXPECT_FALSE(d.authors);

  // Too short, a chunk header cut in the middle, or no IHDR: nothing at all.
  for (const std::string& bad : {kPng + "\x00", kPng + be32(1) + "IH", kPng + chunk("tEXt", std::string("Title\0x", 7))}) {
    MediaDetails none = read(bad);
    EXPECT_FALSE(none.width);
    EXPECT_FALSE(none.title);
    EXPECT_FALSE(none.rating_readable);
  }
}

TEST(PictureDetails, JpegGifAndBmp) {
  auto jfif = [](char units, std::uint32_t density) {
    const std::string app0 = std::string("JFIF\0\x01\x02", 7) + units + char(density >> 8) + char(density) +
                             char(density >> 8) + char(density) + std::string("\0\0", 2);
    const std::string sof = std::string("\x08", 1) + "\x01\xE0" + "\x02\x80" + "\x03";
    return std::string("\xFF\xD8\xFF\xE0", 4) + char(0) + char(app0.size() + 2) + app0 + "\xFF\xFF\xC0" + char(0) +
           char(sof.size() + 2) + sof;
  };
  MediaDetails cm = read(jfif(2, 28));
  EXPECT_EQ(cm.width, 640u);
  EXPECT_EQ(cm.height, 480u);
  EXPECT_EQ(cm.bit_depth, 24u);
  ASSERT_TRUE(cm.resolution);
  EXPECT_NEAR(cm.resolution->first, 71.12, 1e-9);
  EXPECT_TRUE(cm.rating_readable);
  EXPECT_FALSE(read(jfif(0, 28)).resolution);

  MediaDetails gif = read("GIF89a" + le16(33) + le16(44));
  EXPECT_EQ(gif.width, 33u);
  EXPECT_EQ(gif.height, 44u);
  EXPECT_FALSE(gif.rating_readable);

  std::string bmp = "BM" + std::string(16, '\0') + le32(100) + le32(-50) + le16(1) + le16(24);
  MediaDetails top_down = read(bmp);
  EXPECT_EQ(top_down.height, 50u);
  EXPECT_EQ(top_down.bit_depth, 24u);
}

TEST(PictureDetails, XmpRating) {
  struct Case {
    std::string bytes;
    std::optional<std::uint8_t> rating;
  } cases[] = {
      {"<x xmp:Rating=\"4\" />", 4},
      {"<xmp:Rating>7</xmp:Rating>", 5},
      {"xmp:RatingX xmp:Rating='2'", 2},
      {"<x xmp:Rating=\"\" />", std::nullopt},
      {"xmp:Rating", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.bytes).rating, c.rating) << c.bytes;
}

}  // namespace
}  // namespace tw
