/*
 * Runs the streaming decoder on real picture files and compares each result as the line of text
 * shape() makes of it. The files are made once, at the first call of fixtures(), and shared by the
 * tests. Two tests drive the GIF and PNG end finders on their own, piece by piece, because their
 * state has to carry over from one piece to the next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.hpp"
#include "tw-app/picture_guard/decode.hpp"
#include "tw-app/picture_guard/guard.hpp"

namespace {

using namespace tw;
using Bytes = std::vector<unsigned char>;

PictureResult decode(const Bytes& bytes, int w, int h, PictureLimits limits = kPictureLimits) {
  return streaming_decode_bytes(bytes, {w, h}, limits, std::chrono::steady_clock::now());
}

using twtest::shape;

// A maker that fails leaves an empty path here; reading it gives no bytes, so the cases that use
// it fail with "unreadable".
struct Fixtures {
  std::string jpeg = twtest::make_plain_picture("photo.jpg", 6000, 4000);
  std::string png = twtest::make_picture("small.png", "-size 100x50 xc:red");
  std::string wide = twtest::make_picture("wide.png", "-size 4000x3000 xc:blue");
  std::string huge_png = twtest::make_plain_picture("huge.png", 8000, 9000);
  std::string huge_jpeg = twtest::make_plain_picture("huge.jpg", 8000, 9000);
  // The tag is added to the finished file, so the pixels stay stored as 300x100 while orientation
  // 6, a quarter turn, makes the upright picture 100x300.
  std::string sideways = [] {
    std::string p = twtest::make_picture("sideways.jpg", "-size 300x100 xc:green");
    twtest::sh("exiftool -q -overwrite_original -Orientation=6 -n " + p);
    return p;
  }();
  std::string animation = twtest::make_picture("frames.gif", "-size 40x30 xc:red xc:blue xc:green xc:yellow -loop 0");
};

const Fixtures& fixtures() {
  static const Fixtures f;
  return f;
}

TEST(StreamingDecode, BoxesLimitsAndOrientation) {
  const auto& f = fixtures();
  Bytes png = twtest::read_file(f.png);
  Bytes png_then_noise = png;
  png_then_noise.resize(png.size() + 1'000'000, 0xAB);
  Bytes truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  struct Case {
    const char* what;
    Bytes bytes;
    int w, h;
    // The 8000x9000 pair has the same 72,000,000 pixels in both formats: the PNG is refused, the
    // JPEG passes under its own higher limit.
    PictureLimits limits;
    // Fractions of the shorter side are dropped: 4000 * 256 / 6000 is 170.67 and gives 170, 8000 *
    // 256 / 9000 is 227.56 and gives 227.
    std::string shape;
  } cases[] = {
      {"photo into a square", twtest::read_file(f.jpeg), 256, 256, kPictureLimits, "256x170 of 6000x4000"},
      {"photo into a tall box", twtest::read_file(f.jpeg), 300, 2000, kPictureLimits, "300x200 of 6000x4000"},
      {"wide picture", twtest::read_file(f.wide), 256, 256, kPictureLimits, "256x192 of 4000x3000"},
      {"never scaled up", png, 256, 256, kPictureLimits, "100x50 of 100x50"},
      {"size probe", twtest::read_file(f.jpeg), 1, 1, kPictureSizeProbe, "too-large 6000x4000"},
      {"PNG over the pixel limit", twtest::read_file(f.huge_png), 256, 256, kPictureLimits, "too-large 8000x9000"},
      {"JPEG under its own limit", twtest::read_file(f.huge_jpeg), 256, 256, kPictureLimits, "227x256 of 8000x9000"},
      {"stored sideways comes upright, its size in stored order", twtest::read_file(f.sideways), 1000, 1000,
       kPictureLimits, "100x300 of 300x100"},
      {"bytes after the end chunk", png_then_noise, 256, 256, kPictureLimits, "100x50 of 100x50"},
      {"PNG cut in its data", truncated, 256, 256, kPictureLimits, "undecodable"},
      {"empty", Bytes{}, 256, 256, kPictureLimits, "unreadable"},
      {"no time at all", png, 256, 256, {67'108'864, 268'435'456, {0, 0}}, "timed-out"},
  };
  for (const auto& c : cases) EXPECT_EQ(shape(decode(c.bytes, c.w, c.h, c.limits)), c.shape) << c.what;
}

TEST(StreamingDecode, AnimatedGifStopsAfterItsFirstFrame) {
  Bytes gif = twtest::read_file(fixtures().animation);
  ASSERT_GT(gif.size(), 100u);
  GifFrameCut cut;
  std::size_t fed = 0;
  bool ended = false;
  // Byte by byte: the cut must hold across any piece boundary.
  for (std::size_t i = 0; i < gif.size() && !ended; ++i) {
    auto c = cut.cut_gif_first_frame(std::span(gif).subspan(i, 1));
    fed += c.keep;
    ended = c.ended;
  }
  ASSERT_TRUE(ended);
  EXPECT_LT(fed, gif.size() / 2) << "only the first of four frames";
  // A fresh cut, since the first one has already reached its end; one big piece must keep as many
  // bytes as the single ones did.
  GifFrameCut whole;
  auto at_once = whole.cut_gif_first_frame(gif);
  EXPECT_EQ(at_once.keep, fed);
  auto result = decode(gif, 256, 256);
  ASSERT_TRUE(result) << shape(result);
  // The first frame is red.
  const guchar* p = gdk_pixbuf_read_pixels(result->pixbuf.get());
  EXPECT_GT(p[0], 200);
  EXPECT_LT(p[2], 50);
}

TEST(StreamingDecode, PngEndFoundAcrossPieces) {
  Bytes png = twtest::read_file(fixtures().png);
  Bytes stream = png;
  stream.resize(png.size() + 5000, 0);
  // Pieces of 1 and 7 bytes split even the eight-byte signature, and 13 shifts against the chunk
  // borders.
  for (std::size_t piece : {1u, 7u, 13u, 4096u}) {
    PngEndTracker tracker;
    std::size_t fed = 0;
    bool ended = false;
    for (std::size_t at = 0; at < stream.size() && !ended; at += piece) {
      auto c = tracker.find_png_end(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
      fed += c.keep;
      ended = c.ended;
    }
    EXPECT_TRUE(ended) << piece;
    // Exactly the file's own length: none of the 5000 zero bytes behind the end chunk may be kept.
    EXPECT_EQ(fed, png.size()) << piece;
  }
  PngEndTracker other;
  // Data without the PNG signature has to pass through whole, with no end found.
  Bytes text(100, 'a');
  EXPECT_EQ(other.find_png_end(text).keep, 100u);
  EXPECT_FALSE(other.is_png());
}

TEST(StreamingDecode, TheTestPictureDecodesAndTheLoaderReportsSizesEarly) {
  // Both calls have to give views of the same storage, or the two iterators would not form a
  // range.
  auto result = decode(Bytes(test_picture().begin(), test_picture().end()), 1, 1);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->source_width, 1u);
  EXPECT_EQ(loader_reports_size_late(), 0);
}

}  // namespace
