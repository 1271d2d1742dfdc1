#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch.hpp"
#include "tw-core/preview/font_sample.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::size_t painted(const tw::FontPreview& preview) {
  std::size_t count = 0;
  for (std::size_t i = 3; i < preview.pixels.size(); i += 4) count += preview.pixels[i] != 0;
  return count;
}

TEST(FontSample, PaintsTheSampleInTheColourAtTheScale) {
  if (!std::filesystem::exists(kDejaVu)) TW_SKIP_UNLESS_IN_ROOT("no DejaVu Sans (fonts-dejavu-core)");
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
  if (!std::filesystem::exists(kDejaVu)) TW_SKIP_UNLESS_IN_ROOT("no DejaVu Sans (fonts-dejavu-core)");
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
    if (c.same_height_as != nullptr) {
      EXPECT_EQ(preview->height, c.same_height_as->height) << c.width << " at " << c.scale;
    }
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
  if (!std::filesystem::exists(kDejaVu)) TW_SKIP_UNLESS_IN_ROOT("no DejaVu Sans (fonts-dejavu-core)");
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

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM", "VmSize"); 0 when missing.
std::uint64_t status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + ":")) return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
  return 0;
}

// A font whose line is one font unit high: every glyph of the sample is scaled tens of
// thousands of pixels across, far past any canvas.
TEST(FontSample, AGlyphFarLargerThanTheCanvasCostsNoMoreThanTheCanvas) {
  if (!std::filesystem::exists(kDejaVu)) TW_SKIP_UNLESS_IN_ROOT("no DejaVu Sans (fonts-dejavu-core)");
  Scratch scratch;
  const std::string hostile = scratch.dir + "/tall.ttf";
  const std::string script =
      "python3 -c \"import sys; from fontTools.ttLib import TTFont; f=TTFont(sys.argv[1]); h=f['hhea']; "
      "h.ascent, h.descent, h.lineGap = 1, 0, 0; o=f['OS/2']; o.sTypoAscender, o.sTypoDescender, o.sTypoLineGap = 1, 0, 0; "
      "o.usWinAscent, o.usWinDescent = 1, 0; f.save(sys.argv[2])\" " +
      std::string(kDejaVu) + " " + hostile;
  ASSERT_EQ(std::system(script.c_str()), 0);
  // Measured in a child, whose peak resident memory is its own; a bound on its address space
  // keeps a failing run from taking the machine's memory.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    const rlimit bound{(status_kib("VmSize") << 10) + (3ull << 30), (status_kib("VmSize") << 10) + (3ull << 30)};
    setrlimit(RLIMIT_AS, &bound);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = status_kib("VmRSS");
    const std::optional<tw::FontPreview> preview = tw::render_font_preview(hostile, 400, 1, 0, nullptr);
    const std::uint64_t grew = status_kib("VmHWM") - before;
    const std::string text = std::to_string(preview ? 1 : 0) + " " + std::to_string(grew);
    (void)!write(report[1], text.data(), text.size());
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  unsigned made = 0;
  unsigned long long grew_kib = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "%u %llu", &made, &grew_kib), 2) << text;
  EXPECT_EQ(made, 1u) << "the preview is still made";
  // The canvas is about 400 x 400 pixels; a whole glyph's bitmap would be about a gigabyte.
  EXPECT_LT(grew_kib, 64u * 1024u) << "KiB of peak memory for the preview";
}

}  // namespace
