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

// Names come from the first usable record: a full name of blanks gives way to the family.
TEST(FontSample, NamesAndRefusals) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "no DejaVu Sans";
  Scratch scratch;
  const std::string blank = scratch.dir + "/blank.ttf";
  const std::string script = "python3 -c \"import sys; from fontTools.ttLib import TTFont; f=TTFont(sys.argv[1]); "
                             "[setattr(r,'string','   ') for r in f['name'].names if r.nameID==4]; f.save(sys.argv[2])\" " +
                             std::string(kDejaVu) + " " + blank;
  ASSERT_EQ(std::system(script.c_str()), 0);
  std::optional<tw::FontPreview> family = tw::render_font_preview(blank, 300, 1, 0, nullptr);
  ASSERT_TRUE(family);
  EXPECT_EQ(family->name, "DejaVu Sans");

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
