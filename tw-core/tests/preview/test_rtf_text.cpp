/*
 * Feeds small RTF documents to the text reader and compares the UTF-8 that comes out. The first
 * table covers control words, skipped destinations, escapes and malformed input; the later tests
 * cover code pages, deep nesting and recognition of the opening.
 */
#include <gtest/gtest.h>

#include <string>

#include "tw-core/preview/rtf_text.hpp"

namespace {

TEST(RtfText, ReadsBodyText) {
  struct Case {
    std::string rtf;
    std::string text;
  } cases[] = {
      {"{\\rtf1\\ansi Hello\\par World}", "Hello\nWorld"},
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}Text}", "Text"},
      {"{\\rtf1{\\*\\generator x;}Text}", "Text"},
      {"{\\rtf1{\\b Bold}}", "Bold"},
      {"{\\rtf1 a\\tab b\\cell c\\line d}", "a\tb\tc\nd"},
      {"{\\rtf1 \\u8364?}", "\xE2\x82\xAC"},
      {"{\\rtf1 \\uc0\\u8364?}", "\xE2\x82\xAC?"},
      {"{\\rtf1 \\uc2\\u8364??x}", "\xE2\x82\xAC" "x"},
      {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
      {"{\\rtf1 \\u-10179?abc}", "\xEF\xBF\xBD" "abc"},
      {"{\\rtf1 \\'e9}", "\xC3\xA9"},
      {"{\\rtf1 \\'80}", "\xE2\x82\xAC"},
      {"{\\rtf1 \xC3\xA9}", "\xC3\xA9"},
      {"{\\rtf1\\ansicpg1252 \xC3\xA9}", "\xC3\x83\xC2\xA9"},
      {"{\\rtf1 a\\bin5 {}\\\\xb}", "ab"},
      {"{\\rtf1 \\u8364\\par ?x}", "\xE2\x82\xAC\nx"},
      {"{\\rtf1 \\{\\}\\\\ \\~\\_}", "{}\\ \xC2\xA0\xE2\x80\x91"},
      {"{\\rtf1 \\emdash\\bullet\\ldblquote}", "\xE2\x80\x94\xE2\x80\xA2\xE2\x80\x9C"},
      {"{\\rtf1 a\nb\rc}", "abc"},
      {"{\\rtf1 a\\\nb}", "a\nb"},
      {"{\\rtf1 \\'zz}", "zz"},
      {"{\\rtf1 x\\", "x"},
      {"{\\rtf1 {\\header H}{\\footer F}{\\pict 0102}B}", "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(tw::rtf_to_text(c.rtf), c.text) << c.rtf;
}

TEST(RtfText, UsesTheDocumentCodePage) {
  if (!tw::rtf_code_page_table(1251)) GTEST_SKIP() << "no CP1251 converter";
  // Byte E9 is U+0439 in CP1251 but U+00E9 in CP1252, so the result shows which table was used.
  EXPECT_EQ(tw::rtf_to_text("{\\rtf1\\ansi\\ansicpg1251 \\'e9}"), "\xD0\xB9");
  // Only the first code page counts.
  EXPECT_EQ(tw::rtf_to_text("{\\rtf1\\ansicpg1251\\ansicpg1252 \\'e9}"), "\xD0\xB9");
  EXPECT_FALSE(tw::rtf_code_page_table(999999));
}

// Hostile nesting costs a counter: past 256 saved groups the skip of a deep destination holds
// until the group at depth 256 closes.
TEST(RtfText, BoundsTheGroupStack) {
  std::string rtf = "{\\rtf1 ";                          // depth 1
  for (int depth = 2; depth < 300; ++depth) rtf += "{";  // up to depth 299
  rtf += "{\\info hidden}";                             // the destination at depth 300
  // The last "a" is still skipped at depth 256; its brace brings the depth to 255, where text
  // counts again.
  for (int depth = 299; depth >= 256; --depth) rtf += "a}";
  rtf += "seen";
  for (int depth = 255; depth >= 1; --depth) rtf += "}";
  EXPECT_EQ(tw::rtf_to_text(rtf), "seen");
}

// Leading white space, form feed included, may come before the head; other text may not.
TEST(RtfText, RecognisesTheHead) {
  EXPECT_TRUE(tw::looks_like_rtf(" \r\n\t\f{\\rtf1}"));
  EXPECT_FALSE(tw::looks_like_rtf("x{\\rtf1}"));
  EXPECT_FALSE(tw::looks_like_rtf(""));
}

}  // namespace
