/*
 * Checks that a version is read strictly, compared part by part and written back in one form.
 */
#include <gtest/gtest.h>

#include "tw-core/update/version.hpp"

namespace tw {
namespace {

TEST(Version, ReadsOnlyPlainThreePartNumbers) {
  struct Case {
    std::string_view text;
    std::optional<Version> version;
  };
  // 18446744073709551615 is the largest 64-bit value; one more is refused instead of wrapping to
  // 0. A lone 0 is a number, but the leading zero in 2.01.3 is not accepted.
  const Case cases[] = {
      {"0.0.0", Version{0, 0, 0}},
      {"2.1.3", Version{2, 1, 3}},
      {"10.0.12", Version{10, 0, 12}},
      {"18446744073709551615.0.1", Version{18446744073709551615ULL, 0, 1}},
      {"", std::nullopt},
      {"2.1", std::nullopt},
      {"2.1.3.4", std::nullopt},
      {"2..3", std::nullopt},
      {"2.1.", std::nullopt},
      {".2.1", std::nullopt},
      {"v2.1.3", std::nullopt},
      {"2.01.3", std::nullopt},
      {"2.1.3 ", std::nullopt},
      {" 2.1.3", std::nullopt},
      {"+2.1.3", std::nullopt},
      {"2.-1.3", std::nullopt},
      {"18446744073709551616.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto parsed = parse_version(c.text);
    if (c.version) {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(*parsed, *c.version);
      // Each accepted version has one spelling, so writing it gives back the text that was read.
      EXPECT_EQ(parsed->text(), c.text);
    } else {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().kind, UpdateError::Kind::UnsupportedVersion);
    }
  }
}

TEST(Version, ComparesNumerically) {
  // Compared as text, 2.1.10 would come before 2.1.9.
  EXPECT_GT((Version{2, 1, 10}), (Version{2, 1, 9}));
  EXPECT_GT((Version{3, 0, 0}), (Version{2, 99, 99}));
  EXPECT_LT((Version{2, 1, 3}), (Version{2, 2, 0}));
}

TEST(Version, TextIsPlainDecimalWhateverTheFormatAsks) {
  const std::uint64_t max = 18446744073709551615ULL;
  // A width of 20 would add 15 spaces to these five characters; the format leaves it out.
  EXPECT_EQ(std::format("{:>20}", Version{2, 1, 3}), "2.1.3");
  EXPECT_EQ((Version{max, max, max}).text(), "18446744073709551615.18446744073709551615.18446744073709551615");
}

}  // namespace
}  // namespace tw
