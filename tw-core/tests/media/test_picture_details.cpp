// Picture facts from a file's first bytes: containers built byte by byte.
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tw-core/media/picture_details.hpp"

namespace tw {
namespace {

// Feeds hand-built PNG, JPEG, GIF and BMP headers to the picture reader and checks the sizes,
// depths, resolutions and texts it finds. Small helpers write numbers in the byte order a format
// needs, this one with the highest byte first, and the read helper gives every input a new record.
// Exif is too intricate to build that way, so a fixture has convert make a picture and exiftool
// write the tags, then loads the file's bytes. The last test calls two Exif conversions directly.
std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string le16(std::uint32_t v) { return {char(v), char(v >> 8)}; }
// Takes a signed value because a BMP height may be negative. It is made unsigned before shifting:
// -50 becomes the bytes CE FF FF FF.
std::string le32(std::int32_t v) {
  const auto u = std::uint32_t(v);
  return {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}
// A PNG chunk: the length counts the data alone, without the type. The checksum is four zero
// bytes, so these tests rely on the reader not verifying it.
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
  // Width and height, then 8 bits per channel and colour type 6, which is RGB with alpha: four
  // channels of 8 bits give the depth of 32 expected below. The explicit length keeps the zero
  // bytes.
  const std::string ihdr = be32(640) + be32(480) + std::string("\x08\x06\x00\x00\x00", 5);
  // 2835 pixels per metre, with unit 1 for metres, times 0.0254 gives 72.009 per inch. Text chunks
  // separate key and text with a zero byte, so their lengths are given explicitly; a wrong count
  // would cut the text or read past it.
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
  // Description and Comment both supply this field; the first one found stays, and its outer
  // spaces are removed.
  EXPECT_EQ(d.comments, "first");
  // In iTXt the text comes after the compression bytes, a language and a translated key, all of
  // which must be stepped over.
  EXPECT_EQ(d.title, "T\u00EDtulo");
  // This chunk comes after the image data, where texts are no longer read.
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
  // Builds a JPEG with a JFIF header and a frame header. The segment lengths include their own two
  // bytes, hence the + 2. The frame header holds the height first: 01 E0 is 480 and 02 80 is 640.
  // The additional FF before C0 is a fill byte, which may precede a marker and must be skipped.
  auto jfif = [](char units, std::uint32_t density) {
    const std::string app0 = std::string("JFIF\0\x01\x02", 7) + units + char(density >> 8) + char(density) +
                             char(density >> 8) + char(density) + std::string("\0\0", 2);
    const std::string sof = std::string("\x08", 1) + "\x01\xE0" + "\x02\x80" + "\x03";
    return std::string("\xFF\xD8\xFF\xE0", 4) + char(0) + char(app0.size() + 2) + app0 + "\xFF\xFF\xC0" + char(0) +
           char(sof.size() + 2) + sof;
  };
  // Unit 2 means dots per centimetre: 28 times 2.54 is 71.12 per inch. The depth of 24 is three
  // components of 8 bits.
  MediaDetails cm = read(jfif(2, 28));
  EXPECT_EQ(cm.width, 640u);
  EXPECT_EQ(cm.height, 480u);
  EXPECT_EQ(cm.bit_depth, 24u);
  ASSERT_TRUE(cm.resolution);
  EXPECT_NEAR(cm.resolution->first, 71.12, 1e-9);
  EXPECT_TRUE(cm.rating_readable);
  // Unit 0 gives just an aspect ratio, so there is no resolution.
  EXPECT_FALSE(read(jfif(0, 28)).resolution);

  MediaDetails gif = read("GIF89a" + le16(33) + le16(44));
  EXPECT_EQ(gif.width, 33u);
  EXPECT_EQ(gif.height, 44u);
  EXPECT_FALSE(gif.rating_readable);

  // Sixteen bytes after "BM" put the width at offset 18. A negative height marks rows stored from
  // the top down, and it is reported without its sign, as 50.
  std::string bmp = "BM" + std::string(16, '\0') + le32(100) + le32(-50) + le16(1) + le16(24);
  MediaDetails top_down = read(bmp);
  EXPECT_EQ(top_down.height, 50u);
  EXPECT_EQ(top_down.bit_depth, 24u);
}

TEST(PictureDetails, XmpRating) {
  // The rating is found by searching the bytes, so these inputs need no picture around them. It
  // may be an attribute in either kind of quotes or an element, and 7 is brought down to 5. A
  // longer name such as RatingX is passed over.
  struct Case {
    std::string bytes;
    std::optional<std::uint8_t> rating;
  } cases[] = {
      {"<x xmp:Rating=\"4\" />", 4},
      {"<xmp:Rating>7</xmp:Rating>", 5},
      {"xmp:RatingX xmp:Rating='2'", 2},
      {"<x xmp:Rating=\"\" />", std::nullopt},
      {"xmp:Rating", std::nullopt},
      // No quote after the equals sign: no rating, and the search goes on.
      {"xmp:Rating=x4", std::nullopt},
      {"xmp:Rating=44 xmp:Rating=\"3\"", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.bytes).rating, c.rating) << c.bytes;
}

// Pictures with Exif written by exiftool, read back through the Exif part.
class ExifPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("exif-XXXXXX", nullptr);
    // Stops before a null pointer is turned into a path.
    ASSERT_NE(dir, nullptr);
    folder_ = dir;
    g_free(dir);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  static bool run(const std::string& command) {
    // Starts as a failure, so success needs both a started program and an exit status of 0. No
    // shell is involved, but GLib splits the command by shell quoting rules, so the single quotes
    // in the tags group words.
    gint status = 1;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
  }
  // The picture made by `make` (a convert command) with the exiftool arguments written into it.
  std::string picture(const std::string& name, const std::string& make, const std::string& tags) {
    const std::string path = (folder_ / name).string();
    // The order matters: exiftool needs the file that convert has just made. If either fails the
    // result is empty, which the tests check before reading.
    if (!run("convert " + make + " " + path) || !run("exiftool -q -overwrite_original " + tags + " " + path))
      return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path folder_;
};

TEST_F(ExifPictures, APhotosCameraFactsAndTextsAreRead) {
  // A # after a tag name makes exiftool take the raw number instead of a descriptive word, so the
  // numbers can be compared directly below.
  const std::string jpeg = picture(
      "photo.jpg", "-size 64x48 xc:gray",
      "-Make=Tidecam '-Model=TW 1' -LensMake=Glass '-LensModel=50 mm' -FNumber=2.8 -ExposureTime=1/250 -ISO=400 "
      "-ExposureCompensation=-0.5 -FocalLength=50 -FocalLengthIn35mmFormat=75 -MeteringMode#=5 -EXIF:Flash#=16 "
      "-ExposureProgram#=2 -WhiteBalance#=1 -ColorSpace#=1 '-DateTimeOriginal=2024:05:06 07:08:09' -Artist=Ann "
      "'-Copyright=(c) Ann' -Software=tidy '-ImageDescription=A lake' '-XPTitle=Lake at dawn' -XPSubject=Water "
      "'-XPKeywords=lake;dawn' -Rating=4 -XResolution=300 -YResolution=300 -ResolutionUnit=cm "
      "'-UserComment=Cold morning'");
  ASSERT_FALSE(jpeg.empty()) << "exiftool could not write the photo";
  const MediaDetails d = read(jpeg);
  EXPECT_TRUE(d.rating_readable);
  EXPECT_EQ(d.width, 64u);
  EXPECT_EQ(d.height, 48u);
  EXPECT_EQ(d.camera_maker, "Tidecam");
  EXPECT_EQ(d.camera_model, "TW 1");
  EXPECT_EQ(d.lens_maker, "Glass");
  EXPECT_EQ(d.lens_model, "50 mm");
  EXPECT_EQ(d.f_number, 2.8);
  EXPECT_EQ(d.exposure_time, (U32Pair{1, 250}));
  EXPECT_EQ(d.iso, 400u);
  EXPECT_EQ(d.exposure_bias, -0.5);
  EXPECT_EQ(d.focal_length, 50.0);
  EXPECT_EQ(d.focal_length_35mm, 75u);
  EXPECT_EQ(d.metering_mode, 5);
  EXPECT_EQ(d.flash, 16);
  EXPECT_EQ(d.exposure_program, 2);
  EXPECT_EQ(d.white_balance, 1);
  EXPECT_EQ(d.color_space, 1);
  EXPECT_EQ(d.date_taken, (NaiveDateTime{2024, 5, 6, 7, 8, 9}));
  // The Windows title wins over the description; the author falls back to the artist.
  EXPECT_EQ(d.title, "Lake at dawn");
  EXPECT_EQ(d.subject, "Water");
  EXPECT_EQ(d.tags, "lake;dawn");
  EXPECT_EQ(d.authors, "Ann");
  EXPECT_EQ(d.copyright, "(c) Ann");
  EXPECT_EQ(d.program_name, "tidy");
  EXPECT_EQ(d.comments, "Cold morning");
  EXPECT_EQ(d.rating, 4);
  ASSERT_TRUE(d.resolution);
  // 300 per centimetre times 2.54 is 762 per inch.
  EXPECT_NEAR(d.resolution->first, 762.0, 1e-9);
  EXPECT_NEAR(d.resolution->second, 762.0, 1e-9);
  // None of the arguments sets a version; exiftool adds it when it creates the Exif block. Its
  // length is therefore checked and not its value.
  ASSERT_TRUE(d.exif_version);
  EXPECT_EQ(d.exif_version->size(), 4u);

  // Cut inside its Exif block: no fault, and no Exif fields.
  const MediaDetails cut = read(jpeg.substr(0, 60));
  EXPECT_FALSE(cut.camera_maker);
  EXPECT_FALSE(cut.title);
}

// A density without a unit is the pixels' aspect ratio, not dots per inch: convert writes JFIF
// 1:1 with no unit, and exiftool copies that into the Exif fields it adds.
TEST_F(ExifPictures, AResolutionWithoutAUnitIsNoResolution) {
  // An empty dpi means that no resolution may be reported, even though the file holds numbers for
  // it. 100 per centimetre gives 254 per inch.
  const struct {
    const char* name;
    const char* tags;
    std::optional<double> dpi;
  } cases[] = {
      {"copied.jpg", "-Make=Tidecam", std::nullopt},
      {"none.jpg", "-XResolution=3 -YResolution=3 -ResolutionUnit=none", std::nullopt},
      {"inches.jpg", "-XResolution=300 -YResolution=300 -ResolutionUnit=inches", 300.0},
      {"cm.jpg", "-XResolution=100 -YResolution=100 -ResolutionUnit=cm", 254.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpeg = picture(c.name, "-size 16x16 xc:gray", c.tags);
    ASSERT_FALSE(jpeg.empty()) << "exiftool could not write the photo";
    const MediaDetails d = read(jpeg);
    // An assertion, because the comparison below reads the resolution whenever one is expected.
    ASSERT_EQ(d.resolution.has_value(), c.dpi.has_value());
    if (c.dpi) {
      EXPECT_NEAR(d.resolution->first, *c.dpi, 1e-9);
    }
  }
}

TEST_F(ExifPictures, ThePngsExifTitleWinsOverItsTextChunk) {
  // Writes two titles into one picture, one as a PNG text chunk and one in Exif, so that the
  // reader has to choose.
  const std::string png =
      picture("shot.png", "-size 20x10 xc:red", "'-PNG:Title=Text title' '-XPTitle=Exif title' -Make=Tidecam");
  ASSERT_FALSE(png.empty()) << "exiftool could not write the picture";
  const MediaDetails d = read(png);
  EXPECT_EQ(d.width, 20u);
  EXPECT_EQ(d.title, "Exif title");
  EXPECT_EQ(d.camera_maker, "Tidecam");
  EXPECT_TRUE(d.rating_readable);
  // Without Exif the text chunk stays.
  const std::string plain = picture("plain.png", "-size 20x10 xc:red", "'-PNG:Title=Text title'");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(read(plain).title, "Text title");
  EXPECT_FALSE(read(plain).camera_maker);
}

TEST(ExifFields, ExposureTimesAndUserComments) {
  // Below one second the result is 1 over the rounded reciprocal: 0.004 gives 1/250. The longer
  // times are in tenths and not reduced, so 2.5 gives 25/10 and 1.0 gives 10/10. For 1e-12 the
  // reciprocal is too large for 32 bits, and zero, negative, infinite and NaN inputs have no
  // exposure time either.
  struct Exposure {
    double seconds;
    std::optional<U32Pair> wanted;
  } exposures[] = {{0.004, U32Pair{1, 250}}, {2.5, U32Pair{25, 10}}, {1.0, U32Pair{10, 10}},
                   {0, std::nullopt},       {-1, std::nullopt},      {INFINITY, std::nullopt},
                   {1e-12, std::nullopt},   {NAN, std::nullopt}};
  for (const Exposure& e : exposures) EXPECT_EQ(exposure_time_from_number(e.seconds), e.wanted) << e.seconds;
  using namespace std::string_literals;
  // The first eight bytes name the encoding, and fewer than eight give no text. After UNICODE the
  // text is read as UTF-16 with the high byte first: D83D DE00 is a surrogate pair for one
  // character, while D83D alone becomes U+FFFD. ASCII text loses outer spaces and zero bytes, and
  // nothing is left of a blank one. The s suffix keeps the zero bytes in the literals.
  struct Comment {
    std::string bytes;
    std::optional<std::string> wanted;
  } comments[] = {
      {"UNICODE\0"s + "\0A\0B"s, "AB"},
      {"UNICODE\0"s + "\xD8\x3D\xDE\x00"s, "\U0001F600"},
      {"UNICODE\0"s + "\xD8\x3D\0X"s, "\uFFFDX"},
      {"ASCII\0\0\0"s + "  hi \0\0"s, "hi"},
      {"ASCII\0\0\0"s + "\xFFok"s, "\uFFFDok"},
      {"ASCII\0\0\0"s + "   "s, std::nullopt},
      {"JIS\0\0\0\0\0abc"s, std::nullopt},
      {"ASCII"s, std::nullopt},
  };
  for (const Comment& c : comments) EXPECT_EQ(user_comment_text(c.bytes), c.wanted) << c.bytes;
}

}  // namespace
}  // namespace tw
