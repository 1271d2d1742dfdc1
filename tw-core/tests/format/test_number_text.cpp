/*
 * Pins English size, byte-count and digit-grouping texts, mostly at values where a unit, the
 * number of decimals or a plural changes. Each table row holds one input and the results expected
 * for it, so formatters that round differently can be compared side by side. Expected texts with
 * no-break spaces are written with ~ and passed through nb(), because the two kinds of space look
 * alike in source. The locale table passes names as arguments, while the last test reads the style
 * of the process itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tw-core/format/number_text.hpp"

namespace tw {
namespace {

constexpr const char* kNbsp = "\u00a0";

std::string nb(std::string text) {
  // Searching from the front again each time still ends, because the replacement holds no ~
  // itself.
  for (std::size_t pos; (pos = text.find('~')) != std::string::npos;) text.replace(pos, 1, kNbsp);
  return text;
}

TEST(SizeText, ShortAndCompactSizes) {
  struct Case {
    std::uint64_t bytes;
    const char* size;
    const char* compact;  // ~ stands for a no-break space
  };
  // The short form rounds and the compact form cuts off: 1588 / 1024 = 1.5508 gives 1.6 and 1.55.
  // The compact form also leaves a unit at 1000 instead of 1024, so 1024000 is 1000 KB in one and
  // 0.97 MB in the other; plain bytes are the exception and last until 1023. The short form
  // settles its decimals before rounding, hence 100.0 KB for 102399 but 100 KB for 102400.
  const Case cases[] = {
      {0, "0 bytes", "0~bytes"},
      {1, "1 byte", "1~byte"},
      {2, "2 bytes", "2~bytes"},
      {1000, "1000 bytes", "1,000~bytes"},
      {1023, "1023 bytes", "1,023~bytes"},
      {1024, "1.0 KB", "1.00~KB"},
      {1536, "1.5 KB", "1.50~KB"},
      {1588, "1.6 KB", "1.55~KB"},
      {10239, "10.0 KB", "9.99~KB"},
      {10240, "10.0 KB", "10.0~KB"},
      {102399, "100.0 KB", "99.9~KB"},
      {102400, "100 KB", "100~KB"},
      {1000000, "977 KB", "976~KB"},
      {1023999, "1000 KB", "999~KB"},
      {1024000, "1000 KB", "0.97~MB"},
      {1048575, "1024 KB", "0.99~MB"},
      {1048576, "1.0 MB", "1.00~MB"},
      {10485760, "10.0 MB", "10.0~MB"},
      {123456789, "118 MB", "117~MB"},
      {1073741823, "1024 MB", "0.99~GB"},
      {5368709120, "5.0 GB", "5.00~GB"},
      {1099511627775, "1024 GB", "0.99~TB"},
      {1099511627776, "1.0 TB", "1.00~TB"},
      {109951162777600, "100 TB", "100~TB"},
      {18446744073709551615u, "16777216 TB", "16777215~TB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(format_size(c.bytes), c.size);
    EXPECT_EQ(format_size_compact(c.bytes), nb(c.compact));
  }
}

TEST(SizeText, ExactCountsAndCombinedTexts) {
  // The part in front is the compact text, cut off as well: 1234567890 / 1073741824 = 1.1498 gives
  // 1.14.
  EXPECT_EQ(format_size_with_bytes(1536), nb("1.50~KB (1,536~bytes)"));
  EXPECT_EQ(format_size_with_bytes(1), nb("1~byte (1~byte)"));
  EXPECT_EQ(format_size_with_bytes(1234567890), nb("1.14~GB (1,234,567,890~bytes)"));
  EXPECT_EQ(format_byte_count(0), nb("0~bytes"));
  EXPECT_EQ(format_byte_count(1), nb("1~byte"));
  EXPECT_EQ(format_byte_count(1234567), nb("1,234,567~bytes"));
  EXPECT_EQ(format_file_folder_counts(1, 1), "1 Files, 1 Folders");
  EXPECT_EQ(format_file_folder_counts(12345, 0), "12,345 Files, 0 Folders");
}

TEST(DigitGrouping, GroupsByThreeOrIndianStyle) {
  struct Case {
    std::uint64_t count;
    const char* thousands;
    const char* indian;
  };
  // Indian grouping splits off the last three digits and then pairs, so the two styles first
  // differ at six digits: 123,456 against 1,23,456.
  const Case cases[] = {
      {0, "0", "0"},
      {7, "7", "7"},
      {999, "999", "999"},
      {1234, "1,234", "1,234"},
      {12345, "12,345", "12,345"},
      {123456, "123,456", "1,23,456"},
      {1234567, "1,234,567", "12,34,567"},
      {123456789, "123,456,789", "12,34,56,789"},
      {18446744073709551615u, "18,446,744,073,709,551,615", "1,84,46,74,40,73,70,95,51,615"},
  };
  const NumberStyle plain{",", false};
  const NumberStyle indian{",", true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(group_thousands(c.count, ","), c.thousands);
    EXPECT_EQ(format_count(c.count), c.thousands);
    EXPECT_EQ(group_digits(plain, c.count), c.thousands);
    EXPECT_EQ(group_digits(indian, c.count), c.indian);
  }
  // Separators of any length are inserted as given.
  EXPECT_EQ(group_thousands(1234567, "\u202f"), "1\u202f234\u202f567");
  EXPECT_EQ(group_thousands(1234567, ""), "1234567");
  EXPECT_EQ(group_digits(NumberStyle{"\u2019", false}, 1234), "1\u2019234");
}

TEST(DigitGrouping, NumberStyleForLocale) {
  const std::string apostrophe = "\u2019", nbsp = "\u00a0", narrow = "\u202f";
  struct Case {
    const char* locale;
    std::string separator;
    bool indian;
  };
  // A territory can override its language: de has a dot, de_CH an apostrophe; hi groups the Indian
  // way, hi_PK does not. Matching is case-sensitive and on the whole code, so DE_de and hin get
  // the default comma. The name is cut at the codeset, so the _AT in de.UTF-8_AT does not count.
  const Case cases[] = {
      {"de_CH.UTF-8", apostrophe, false}, {"it_CH", apostrophe, false},
      {"rm_LI", apostrophe, false},       {"de_LI", apostrophe, false},
      {"fr_CH", narrow, false},           {"de_AT", nbsp, false},
      {"de_DE.UTF-8", ".", false},        {"de", ".", false},
      {"fr_FR.UTF-8", narrow, false},     {"fr", narrow, false},
      {"fr_CA", nbsp, false},             {"pt_BR", ".", false},
      {"pt_PT", nbsp, false},             {"pt_MZ", nbsp, false},
      {"es_MX", ",", false},              {"es_ES", ".", false},
      {"es_419", ",", false},             {"es_CR", nbsp, false},
      {"es_US.UTF-8", ",", false},        {"es", ".", false},
      {"sr_RS@latin", ".", false},        {"pl_PL.UTF-8", nbsp, false},
      {"ru_RU", nbsp, false},             {"nb_NO", nbsp, false},
      {"fil_PH", ",", false},             {"C", ",", false},
      {"", ",", false},                   {"POSIX", ",", false},
      {"en_US.UTF-8", ",", false},        {"ja_JP.UTF-8", ",", false},
      {"en_IN", ",", true},               {"ta_IN.UTF-8", ",", true},
      {"bn_BD", ",", true},               {"ne_NP", ",", true},
      {"bn", ",", true},                  {"hi", ",", true},
      {"hi_PK", ",", false},              {"hi_IN", ",", true},
      {"DE_de", ",", false},              {"de.UTF-8_AT", ".", false},
      {"hin", ",", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const NumberStyle style = number_style_for_locale(c.locale);
    EXPECT_EQ(style.thousands_separator, c.separator);
    EXPECT_EQ(style.indian_grouping, c.indian);
  }
}

// The test harness runs under LANG=C.UTF-8.
TEST(DigitGrouping, WholeKilobytesInTheProcessLocale) {
  EXPECT_EQ(number_style().thousands_separator, ",");
  // A started kilobyte counts as a whole one, so 1025 bytes give 2 and only 0 gives 0.
  EXPECT_EQ(format_value_with_unit(true, 1025), nb("2~KB"));
  EXPECT_EQ(format_value_with_unit(true, 1), nb("1~KB"));
  EXPECT_EQ(format_value_with_unit(true, 0), nb("0~KB"));
  EXPECT_EQ(format_value_with_unit(true, 1024), nb("1~KB"));
  EXPECT_EQ(format_value_with_unit(true, 1234567890), nb("1,205,633~KB"));
  // The largest input must round up to 2^54; adding 1023 before dividing would wrap around and
  // give 0.
  EXPECT_EQ(format_value_with_unit(true, 18446744073709551615u), nb("18,014,398,509,481,984~KB"));
  EXPECT_EQ(format_value_with_unit(false, 1234), "");
}

}  // namespace
}  // namespace tw
