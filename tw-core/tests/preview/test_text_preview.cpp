/*
 * Tests the steps from a file's bytes to the text shown in a preview. Decoding decides whether the
 * bytes are text at all and repairs small damage, shaping breaks long lines and drops surplus
 * ones, and the file reader joins the two, going through the RTF reader only when the caller asks.
 * The last test covers single code page characters, including the fallback for an unknown page.
 */
#include <gtest/gtest.h>

#include <string>

#include "scratch.hpp"
#include "tw-core/preview/rtf_text.hpp"
#include "tw-core/preview/text_preview.hpp"

namespace {

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// The flag tells that the bytes were cut by a limit. Then an incomplete or invalid tail of up to
// three bytes is dropped, since a UTF-8 character of at most four bytes can leave no more; four
// invalid bytes count as damage.
TEST(TextPreview, DecidesWhatIsText) {
  // The pair sits on either side of the limit: 20 invalid bytes in 1,000 are replaced one by one
  // by U+FFFD, 21 make the input not text.
  const std::string invalid_20 = repeat("\xFF", 20) + std::string(980, 'a');
  const std::string invalid_21 = repeat("\xFF", 21) + std::string(979, 'a');
  // An empty optional means not text, which differs from the empty string an empty file gives.
  // Some literals are split because a hex escape would otherwise take in the letters after it, as
  // in "\x07" "abc".
  struct Case {
    const char* what;
    std::string bytes;
    bool truncated;
    std::optional<std::string> text;
  } cases[] = {
      {"empty", "", false, ""},
      {"plain", "hello\n", false, "hello\n"},
      {"byte-order mark dropped", "\xEF\xBB\xBFhi", false, "hi"},
      {"NUL", std::string("a\0b", 3), false, std::nullopt},
      {"20 invalid bytes in 1,000", invalid_20, false, repeat("\xEF\xBF\xBD", 20) + std::string(980, 'a')},
      {"21 invalid bytes in 1,000", invalid_21, false, std::nullopt},
      {"a character cut by the limit", "ab\xE2\x82", true, "ab"},
      {"the same bytes not cut", "ab\xE2\x82", false, std::nullopt},
      {"a stray continuation byte at the limit", "ab\x80", true, "ab"},
      {"an encoded surrogate at the limit", "ab\xED\xA0\x80", true, "ab"},
      {"four invalid bytes at the limit still count", "ab\xF4\x90\x80\x80", true, std::nullopt},
      {"UTF-16 little-endian", std::string("\xFF\xFEh\0i\0", 6), false, "hi"},
      {"UTF-16 big-endian with a pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), false, "\xF0\x9F\x98\x80"},
      {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8" "a\0", 6), false, "\xEF\xBF\xBD" "a"},
      {"UTF-16 without a mark", std::string("h\0i\0", 4), false, std::nullopt},
      {"UTF-16 holding U+0000", std::string("\xFF\xFE\0\0", 4), false, std::nullopt},
      {"escapes are text", repeat("\x1B[0m", 10), false, repeat("\x1B[0m", 10)},
      {"bells are not", repeat("\x07" "abc", 10), false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tw::decode_preview_text(c.bytes, c.truncated), c.text) << c.what;
}

TEST(TextPreview, ShapesLongLinesAndManyLines) {
  // 10,000 is 4,096 + 4,096 + 1,808, so two breaks are put in.
  const std::string shaped = tw::shape_preview_text(std::string(10'000, 'x'));
  EXPECT_EQ(shaped, std::string(4'096, 'x') + "\n" + std::string(4'096, 'x') + "\n" + std::string(1'808, 'x'));
  // The line ending does not count towards the 4,096, so a full line with CR LF stays unchanged.
  const std::string fits = std::string(4'096, 'y') + "\r\n";
  EXPECT_EQ(tw::shape_preview_text(fits), fits);
  EXPECT_EQ(tw::shape_preview_text(repeat("l\n", 25'000)), repeat("l\n", 20'000));
}

TEST(TextPreview, ReadsFilesAndRichTextOnlyWhenAsked) {
  Scratch scratch;
  EXPECT_EQ(tw::read_text_preview(scratch.write("e.txt", ""), false, nullptr), "");
  const std::string exact(1'048'576, 'a');
  // Compared with the shaped text, as a single line of this length is broken up too.
  EXPECT_EQ(tw::read_text_preview(scratch.write("exact.txt", exact), false, nullptr), tw::shape_preview_text(exact));
  // One byte more is cut off; a three-byte character cut by the limit leaves no mark.
  const std::string cut = std::string(1'048'575, 'a') + "\xE2\x82\xAC";
  // The file has 1,048,578 bytes, so the limit keeps only the first byte of the last character,
  // and that byte must go without a U+FFFD.
  std::optional<std::string> read = tw::read_text_preview(scratch.write("cut.txt", cut), false, nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(read->find("\xE2\x82\xAC"), std::string::npos);

  const std::string rtf = scratch.write("r.rtf", " \n{\\rtf1 Hello\\par World}");
  // The reader gets every byte read: a space before the head is text, the line feed is not.
  EXPECT_EQ(tw::read_text_preview(rtf, true, nullptr), " Hello\nWorld");
  // Without the request the same file comes back as its raw source.
  EXPECT_EQ(tw::read_text_preview(rtf, false, nullptr), " \n{\\rtf1 Hello\\par World}");
  EXPECT_FALSE(tw::read_text_preview(scratch.dir, false, nullptr));
}

// An unknown page falls back to CP1252: 80 gives the euro sign and E9 its Latin letter, while 81,
// which CP1252 leaves undefined, maps to its own number.
TEST(TextPreview, CodePageCharacters) {
  EXPECT_EQ(tw::codepage_char("CP1252", 0x80), U'\u20AC');
  EXPECT_EQ(tw::codepage_char("NO-SUCH-PAGE", 0x80), U'\u20AC');
  EXPECT_EQ(tw::codepage_char("NO-SUCH-PAGE", 0xE9), U'\u00E9');
  EXPECT_EQ(tw::codepage_char("NO-SUCH-PAGE", 0x81), char32_t(0x81));
}

}  // namespace
