// The TrueType reader on a font made by fontTools (make_font.py): header checks, character
// maps, simple and composite outlines with their limits, and the SVG each glyph becomes.
#include "tw-core/icon_files/truetype.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The offset of a table's record in the table directory.
std::size_t record_of(const Bytes& font, const char* tag) {
  // The table count is the big-endian number at offset 4. The records of 16 bytes follow the
  // 12-byte header, each starting with its tag.
  const std::size_t tables = (font[4] << 8) | font[5];
  for (std::size_t i = 0; i < tables; ++i)
    if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0) return 12 + 16 * i;
  // No record can start at 0, so 0 means that the tag was not found. The callers do not test for
  // it and ask only for tags the fixture font is expected to have.
  return 0;
}
// Reads without a bounds check; the four bytes from the offset must lie inside the buffer.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

class TrueType : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a font that
    // was not parsed.
    ASSERT_FALSE(testing::font_fixture().empty()) << "make_font.py did not run";
    auto parsed = parse_truetype(testing::font_fixture());
    ASSERT_TRUE(parsed) << int(parsed.error());
    font_ = std::move(*parsed);
  }
  TrueTypeFont font_;
};

TEST_F(TrueType, HeadersThatAreNoTrueTypeOrBeyondTheLimits) {
  EXPECT_EQ(font_.units_per_em, 2048);
  EXPECT_EQ(font_.ascender, 1800);
  EXPECT_EQ(font_.descender, -248);
  // Each change is made to a fresh copy of the font, so the rows do not affect each other. A font
  // that still parses gives nullopt.
  auto patched = [](auto change) {
    Bytes b = testing::font_fixture();
    change(b);
    auto r = parse_truetype(b);
    return r ? std::optional<TrueTypeError>() : std::optional(r.error());
  };
  struct Case {
    const char* what;
    std::optional<TrueTypeError> error;
  } cases[] = {
      {"OTTO", patched([](Bytes& b) { std::memcpy(b.data(), "OTTO", 4); })},
      {"ttcf", patched([](Bytes& b) { std::memcpy(b.data(), "ttcf", 4); })},
      {"true", patched([](Bytes& b) { std::memcpy(b.data(), "true", 4); })},
      {"64 tables", patched([](Bytes& b) { b[4] = 0, b[5] = 64; })},
      {"65 tables", patched([](Bytes& b) { b[4] = 0, b[5] = 65; })},
      {"ascender = descender", patched([](Bytes& b) {
         // A table record holds the table's offset at +8 and its length at +12. In hhea the
         // ascender is at +4 and the descender at +6, so the copy leaves a line height of zero.
         const std::size_t hhea = be32(b, record_of(b, "hhea") + 8);
         b[hhea + 6] = b[hhea + 4];
         b[hhea + 7] = b[hhea + 5];
       })},
      {"units per em 15", patched([](Bytes& b) {
         const std::size_t head = be32(b, record_of(b, "head") + 8);
         // Units per em is a big-endian number at offset 18 of head; 15 is one below the 16 that
         // the format allows.
         b[head + 18] = 0, b[head + 19] = 15;
       })},
      {"no glyf", patched([](Bytes& b) { std::memcpy(b.data() + record_of(b, "glyf"), "xxxx", 4); })},
      {"a table past the end", patched([](Bytes& b) {
         std::size_t end = 0;
         // Finds the furthest end among these tables. Cutting the file one byte before it leaves
         // one table incomplete, whatever order they are stored in.
         for (const char* tag : {"head", "hhea", "maxp", "cmap", "loca", "glyf", "hmtx"}) {
           const std::size_t r = record_of(b, tag);
           end = std::max<std::size_t>(end, be32(b, r + 8) + be32(b, r + 12));
         }
         b.resize(end - 1);
       })},
      {"three bytes", patched([](Bytes& b) { b.resize(3); })},
  };
  // Results are matched to the rows above by position, so a case added there needs its result at
  // the same place here.
  const std::optional<TrueTypeError> expected[] = {TrueTypeError::NotTrueType, TrueTypeError::NotTrueType, std::nullopt,
                                                   std::nullopt, TrueTypeError::BeyondLimit, TrueTypeError::Damaged,
                                                   TrueTypeError::Damaged, TrueTypeError::Damaged, TrueTypeError::Damaged,
                                                   TrueTypeError::NotTrueType};
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].error, expected[i]) << cases[i].what;
  // The zeros are no TrueType signature either, so TooLarge shows that the size is judged first.
  EXPECT_EQ(parse_truetype(Bytes(kFontBytesLimit + 1, 0)).error(), TrueTypeError::TooLarge);
}

TEST_F(TrueType, CharacterMapsPreferTheFullUnicodeMap) {
  const auto square = lookup_glyph(font_, 0xE700);
  const auto offs = lookup_glyph(font_, 0xE701);
  ASSERT_TRUE(square && offs);
  // The two maps disagree on this character on purpose: the full map leads to the glyph of 0xE701,
  // the older one to that of 0xE700, so the glyph tells which map answered.
  EXPECT_EQ(lookup_glyph(font_, 0xE720), offs) << "format 12 (3,10) over format 4 (3,1)";
  EXPECT_EQ(lookup_glyph(font_, 0xE70C), std::nullopt) << "glyph 0";
  EXPECT_EQ(lookup_glyph(font_, 0xE7FF), std::nullopt);
  EXPECT_EQ(glyph_svg(font_, 0xE70C, 16, 16), std::nullopt);

  // Turn the (3,10) record into (3,11), which is ignored: the format 4 map answers.
  Bytes b = testing::font_fixture();
  // The cmap header has 4 bytes and each record 8, starting with platform and encoding as 16-bit
  // numbers. The low byte of the second record's encoding is therefore at 4 + 8 + 3.
  const std::size_t cmap = be32(b, record_of(b, "cmap") + 8);
  // Stops the test if the fixture's records are ever ordered differently, as the patch would then
  // hit some other byte.
  ASSERT_EQ(b[cmap + 4 + 8 + 3], 10);
  b[cmap + 4 + 8 + 3] = 11;
  auto other = parse_truetype(b);
  ASSERT_TRUE(other);
  EXPECT_EQ(lookup_glyph(*other, 0xE720), square);
  // Cut to 16 bits this would be 0xE720 and find the square, so the larger character must be
  // turned away before the format 4 lookup.
  EXPECT_EQ(lookup_glyph(*other, 0x1E720), std::nullopt);
}

TEST_F(TrueType, GlyphsBecomeOnePathInTheirCanvas) {
  // 2048 units per em, 16 of 20 pixels: view box 2560, margin 256 units; advance = em, so x moves
  // by the margin only; y = 1024 + 256 + (1800 - 248) / 2 - y.
  EXPECT_EQ(glyph_svg(font_, 0xE700, 16, 20),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 2560 2560\">"
            "<path fill=\"#000000\" d=\"M256 2056L1280 2056L1280 1032L256 1032L256 2056Z\"/></svg>\n");
  // Three off-curve points: start at the midpoint of the last and first, three curves.
  auto offs = glyph_svg(font_, 0xE701, 20, 20);
  ASSERT_TRUE(offs);
  // With glyph and canvas both 20 there is no margin, and y becomes 1024 + 776 - y = 1800 - y. The
  // last control point (500, 1000) and the first (0, 1800) have their midpoint at (250, 1400),
  // where the path starts and closes.
  EXPECT_NE(offs->find("d=\"M250 1400Q0 1800 500 1800Q1000 1800 750 1400Q500 1000 250 1400Z\""), std::string::npos) << *offs;
  // Off-curve first: start at the second point, end with the first as control point.
  auto first = glyph_svg(font_, 0xE702, 20, 20);
  ASSERT_TRUE(first);
  EXPECT_NE(first->find("d=\"M1000 1800L1000 800Q0 1800 1000 1800Z\""), std::string::npos) << *first;
  // A composite: the square moved by (100, 50); the point-matched component is passed over.
  auto compo = glyph_svg(font_, 0xE703, 20, 20);
  ASSERT_TRUE(compo);
  // Moving up by 50 lowers the SVG value: the baseline goes from 1800 to 1750 and the top from 776
  // to 726.
  EXPECT_NE(compo->find("d=\"M100 1750L1124 1750L1124 726L100 726L100 1750Z\""), std::string::npos) << *compo;
  // A glyph size of 0 counts as 1; a glyph larger than its canvas as the canvas.
  auto tiny = glyph_svg(font_, 0xE700, 0, 2);
  ASSERT_TRUE(tiny);
  // Size 1 in a canvas of 2 gives 2048 * 2 / 1 = 4096.
  EXPECT_NE(tiny->find("viewBox=\"0 0 4096 4096\""), std::string::npos) << *tiny;
  auto big = glyph_svg(font_, 0xE700, 40, 20);
  ASSERT_TRUE(big);
  EXPECT_NE(big->find("viewBox=\"0 0 2048 2048\""), std::string::npos) << *big;
}

TEST_F(TrueType, NestingAndPointLimits) {
  EXPECT_TRUE(glyph_svg(font_, 0xE708, 16, 16)) << "8 levels";
  EXPECT_FALSE(glyph_svg(font_, 0xE709, 16, 16)) << "9 levels";
  EXPECT_TRUE(glyph_svg(font_, 0xE70A, 16, 16)) << "16,384 points";
  EXPECT_FALSE(glyph_svg(font_, 0xE70B, 16, 16)) << "16,385 points";
  OutlineCounters counters;
  // glyph_svg gives no reason when it fails, so the outline is asked for directly to see that the
  // nesting limit was the cause.
  auto deep = glyph_outline(font_, *lookup_glyph(font_, 0xE709), 0, counters);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), TrueTypeError::BeyondLimit);
  OutlineCounters fresh;
  // Glyphs are numbered from 0, so the count itself is the first number past the end.
  EXPECT_EQ(glyph_outline(font_, std::uint16_t(font_.glyph_count), 0, fresh).error(), TrueTypeError::Damaged);

  const std::vector<GlyphRequest> requests{{"a-symbolic", 0xE700, 16, 16},
                                           {"b-symbolic", 0xE709, 16, 16},
                                           {"c-symbolic", 0xE7FF, 16, 16},
                                           {"d-symbolic", 0xE701, 16, 16}};
  auto rendered = render_glyph_svgs(font_, requests);
  // The second request fails on nesting and the third has no glyph. Both are dropped without
  // stopping the rest, and the others keep their names and order.
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_EQ(rendered[0].first, "a-symbolic");
  EXPECT_EQ(rendered[1].first, "d-symbolic");
}

TEST_F(TrueType, DamagedGlyphDataIsLeftOutWithoutReadingOutsideTheFont) {
  // Cut the glyf table short: every glyph past the cut fails softly.
  Bytes b = testing::font_fixture();
  // This is the place of the table's record, not of the table; the length field lies 12 bytes into
  // it.
  const std::size_t glyf = record_of(b, "glyf");
  const std::uint32_t length = be32(b, glyf + 12);
  const std::uint32_t cut = length / 2;
  // Only the length in the record shrinks and the outline bytes stay where they are, so glyphs are
  // lost only if reads are held to the table's length and not merely to the file's.
  b[glyf + 12] = std::uint8_t(cut >> 24), b[glyf + 13] = std::uint8_t(cut >> 16);
  b[glyf + 14] = std::uint8_t(cut >> 8), b[glyf + 15] = std::uint8_t(cut);
  auto font = parse_truetype(b);
  // A shorter table still lies inside the file, so parsing succeeds and the damage appears glyph
  // by glyph.
  ASSERT_TRUE(font);
  int drawn = 0;
  for (std::uint32_t cp = 0xE700; cp <= 0xE70B; ++cp) drawn += glyph_svg(*font, cp, 16, 16) ? 1 : 0;
  EXPECT_LT(drawn, 9);
  EXPECT_TRUE(glyph_svg(*font, 0xE700, 16, 16)) << "the first glyphs still lie inside";
}

}  // namespace
}  // namespace tw
