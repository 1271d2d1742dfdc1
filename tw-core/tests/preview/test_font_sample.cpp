#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "scratch.hpp"
#include "tw-core/preview/font_sample.hpp"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::size_t painted(const tw::FontPreview& preview) {
  std::size_t count = 0;
  for (std::size_t i = 3; i < preview.pixels.size(); i += 4) count += preview.pixels[i] != 0;
  return count;
}

TEST(FontSample, PaintsTheSampleInTheColourAtTheScale) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "no DejaVu Sans";
  std::optional<tw::FontPreview> one = tw::render_font_preview(kDejaVu, 400, 1, 0x0000FF, nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->name, "DejaVu Sans");
  EXPECT_EQ(one->width, 400u);
  EXPECT_EQ(one->pixels.size(), std::size_t(one->width) * one->height * 4);
  EXPECT_GT(painted(*one), 1000u);
  // Premultiplied red: green and blue stay 0, red never exceeds alpha.
  for (std::size_t i = 0; i < one->pixels.size(); i += 4) {
    ASSERT_EQ(one->pixels[i + 1], 0);
    ASSERT_EQ(one->pixels[i + 2], 0);
    ASSERT_EQ(one->pixels[i], one->pixels[i + 3]);
  }
  // The margins stay clear.
  for (std::uint32_t y = 0; y < one->height; ++y)
    for (std::uint32_t x = 0; x < 12; ++x) ASSERT_EQ(one->pixels[(y * one->width + x) * 4 + 3], 0) << x << "," << y;

  std::optional<tw::FontPreview> two = tw::render_font_preview(kDejaVu, 400, 2, 0xFFFFFF, nullptr);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->width, 800u);
  EXPECT_NEAR(double(two->height), 2.0 * one->height, 2.0);
  std::optional<tw::FontPreview> wide = tw::render_font_preview(kDejaVu, 2000, 8, 0, nullptr);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 2400u);
  EXPECT_LE(wide->height, 4096u);
}

// The canvas is the logical width times the scale, the scale held to 1..8 and the width to
// 2,400 device pixels; the height follows the scale alone.
TEST(FontSample, CanvasWidthAndScaleLimits) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "no DejaVu Sans";
  std::optional<tw::FontPreview> base = tw::render_font_preview(kDejaVu, 300, 1, 0, nullptr);
  std::optional<tw::FontPreview> eight = tw::render_font_preview(kDejaVu, 100, 8, 0, nullptr);
  ASSERT_TRUE(base && eight);
  struct Case {
    int width, scale;
    std::uint32_t canvas_width;
    const tw::FontPreview* same_height_as;
  } cases[] = {
      {300, 2, 600, nullptr}, {5000, 1, 2400, &*base}, {300, 0, 300, &*base},  {300, -3, 300, &*base},
      {100, 12, 800, &*eight}, {300, 12, 2400, &*eight}, {0, 1, 1, &*base},    {-50, 1, 1, &*base},
      {70'000, 1, 2400, &*base},
  };
  for (const Case& c : cases) {
    std::optional<tw::FontPreview> preview = tw::render_font_preview(kDejaVu, c.width, c.scale, 0, nullptr);
    ASSERT_TRUE(preview) << c.width << " at " << c.scale;
    EXPECT_EQ(preview->width, c.canvas_width) << c.width << " at " << c.scale;
    if (c.same_height_as != nullptr) EXPECT_EQ(preview->height, c.same_height_as->height) << c.width << " at " << c.scale;
    EXPECT_EQ(preview->pixels.size(), std::size_t(preview->width) * preview->height * 4);
  }
}

// A copy of DejaVu Sans whose name records of the given IDs hold only blanks.
bool blank_names(const std::string& copy, const std::string& ids) {
  const std::string script = "python3 -c \"import sys; from fontTools.ttLib import TTFont; f=TTFont(sys.argv[1]); "
                             "[setattr(r,'string','   ') for r in f['name'].names if r.nameID in " +
                             ids + "]; f.save(sys.argv[2])\" " + std::string(kDejaVu) + " " + copy;
  return std::system(script.c_str()) == 0;
}

// Names come from the first usable record: a full name of blanks gives way to the family.
TEST(FontSample, NamesAndRefusals) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "no DejaVu Sans";
  Scratch scratch;
  const std::string blank = scratch.dir + "/blank.ttf";
  ASSERT_TRUE(blank_names(blank, "(4,)"));
  std::optional<tw::FontPreview> family = tw::render_font_preview(blank, 300, 1, 0, nullptr);
  ASSERT_TRUE(family);
  EXPECT_EQ(family->name, "DejaVu Sans");

  // With no usable full or family name the name is empty and its line is a blank gap.
  const std::string nameless = scratch.dir + "/nameless.ttf";
  ASSERT_TRUE(blank_names(nameless, "(1, 4)"));
  std::optional<tw::FontPreview> named = tw::render_font_preview(kDejaVu, 300, 1, 0, nullptr);
  std::optional<tw::FontPreview> unnamed = tw::render_font_preview(nameless, 300, 1, 0, nullptr);
  ASSERT_TRUE(named && unnamed);
  EXPECT_EQ(unnamed->name, "");
  EXPECT_LT(unnamed->height, named->height);

  EXPECT_FALSE(tw::render_font_preview(scratch.write("not.ttf", "not a font"), 300, 1, 0, nullptr));
  const std::string fifo = scratch.dir + "/pipe.ttf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(tw::render_font_preview(fifo, 300, 1, 0, nullptr));
  GCancellable* cancelled = g_cancellable_new();
  g_cancellable_cancel(cancelled);
  EXPECT_FALSE(tw::render_font_preview(kDejaVu, 300, 1, 0, cancelled));
  g_object_unref(cancelled);
}

}  // namespace
