#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tw-core/i18n/plural.hpp"

namespace tw {
namespace {

struct RuleCase {
  const char* header;
  std::uint64_t nplurals;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> values;  // n -> form index
};

TEST(PluralRule, EvaluatesHeaderRules) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const RuleCase cases[] = {
      {"Plural-Forms: nplurals=2; plural=n != 1;", 2, {{1, 0}, {0, 1}, {2, 1}}},
      {"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
       "(n%100<10 || n%100>=20) ? 1 : 2);",
       3,
       {{1, 0}, {3, 1}, {5, 2}, {11, 2}, {22, 1}, {111, 2}, {21, 0}, {12, 2}}},
      {"Plural-Forms: nplurals=1; plural=0;", 1, {{0, 0}, {1, 0}, {kMax, 0}}},
      // Wrapping subtraction: n-2 for n = 1 is the largest value.
      {"Plural-Forms: nplurals=2; plural=n-2 < 5;", 2, {{1, 0}, {2, 1}, {6, 1}, {7, 0}}},
      {"Plural-Forms: nplurals=2; plural=n / 0 + n % 0;", 2, {{0, 0}, {7, 0}, {kMax, 0}}},
      {"Plural-Forms: nplurals=2; plural= ( n != 1 ) ;", 2, {{1, 0}, {4, 1}}},
      // A carriage return not before a line feed stays inside the line.
      {"Plural-Forms: nplurals=2; plural=\t(n\t!=\r\v1\u2028);", 2, {{1, 0}, {4, 1}}},
      // Unicode white space (no-break and ideographic spaces) between elements.
      {"Plural-Forms: nplurals=2; plural=\u00a0n\u3000!= 1;", 2, {{1, 0}, {3, 1}}},
      // Conditionals group to the right; operators of a level group to the left.
      {"Plural-Forms: nplurals=4; plural=n==1 ? 0 : n==2 ? 1 : n==3 ? 2 : 3;", 4,
       {{1, 0}, {2, 1}, {3, 2}, {9, 3}}},
      {"Plural-Forms: nplurals=9; plural=n - 1 - 1;", 9, {{5, 3}}},
      {"Plural-Forms: nplurals=9; plural=1 + 2 * 3 - 8 / 4 % 3;", 9, {{0, 5}}},
      {"Plural-Forms: nplurals=9; plural=!n + !!n * 2;", 9, {{0, 1}, {5, 2}}},
      {"Plural-Forms: nplurals=2; plural=n<=1 || n>=10 && n<20 || n>99;", 2,
       {{1, 1}, {2, 0}, {15, 1}, {20, 0}, {100, 1}}},
      // A conditional between the question mark and the colon.
      {"Plural-Forms: nplurals=5; plural=n>1 ? n>2 ? 2 : 1 : 0;", 5, {{1, 0}, {2, 1}, {3, 2}}},
      // Only the first line is read; later fields override earlier ones; leading plus sign.
      {"Project-Id-Version: x\r\nPlural-Forms: nplurals=1; plural=n; nplurals=+3; "
       "plural=n%3;\r\nPlural-Forms: nplurals=2; plural=0;\n",
       3,
       {{4, 1}, {5, 2}}},
      {"Plural-Forms: nplurals=2; plural=18446744073709551615 == n;", 2, {{kMax, 1}, {1, 0}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.header);
    auto rule = PluralRule::from_header(c.header);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->plural_count(), c.nplurals);
    for (auto [n, expected] : c.values) EXPECT_EQ(rule->evaluate(n), expected) << "n=" << n;
  }
}

TEST(PluralRule, RefusesInvalidRules) {
  const char* headers[] = {
      "",
      "Content-Type: text/plain\n",
      "Plural-Forms: nplurals=0; plural=0;",
      "Plural-Forms: plural=n != 1;",
      "Plural-Forms: nplurals=-2; plural=n != 1;",
      "Plural-Forms: nplurals=2x; plural=n != 1;",
      "Plural-Forms: nplurals=18446744073709551616; plural=n != 1;",
      "Plural-Forms: nplurals=2;",
      "Plural-Forms: nplurals=2; plural=n != 1 x;",
      "Plural-Forms: nplurals=2; plural=(n != 1;",
      "Plural-Forms: nplurals=2; plural=n != 1);",
      "Plural-Forms: nplurals=2; plural=n ? 1;",
      "Plural-Forms: nplurals=2; plural=n = 1;",
      "Plural-Forms: nplurals=2; plural=n | 1;",
      "Plural-Forms: nplurals=2; plural=n & 1;",
      "Plural-Forms: nplurals=2; plural=-n;",
      "Plural-Forms: nplurals=2; plural=;",
      "Plural-Forms: nplurals=2; plural=m;",
      "Plural-Forms: nplurals=2; plural=nn;",
      "Plural-Forms: nplurals=2; plural=18446744073709551616;",
      // A valid expression followed by an invalid one: the later one counts.
      "Plural-Forms: nplurals=2; plural=n != 1; plural=n +;",
      // The first line is invalid and a later one valid: still no rule.
      "Plural-Forms: nplurals=2; plural=(;\nPlural-Forms: nplurals=2; plural=n != 1;",
      "plural-forms: nplurals=2; plural=n != 1;",
      " Plural-Forms: nplurals=2; plural=n != 1;",
      // Bytes that are not UTF-8 are not white space.
      "Plural-Forms: nplurals=2; plural=\xff n;",
  };
  for (const char* header : headers) {
    SCOPED_TRACE(header);
    EXPECT_FALSE(PluralRule::from_header(header).has_value());
  }
}

// Hostile headers: nesting and operator chains far beyond any language's rule are refused
// instead of exhausting the stack while parsing or evaluating.
TEST(PluralRule, BoundsNestingDepth) {
  auto header = [](const std::string& expression) {
    return "Plural-Forms: nplurals=2; plural=" + expression + ";";
  };
  const std::size_t kHuge = 200000;
  const std::string parens = std::string(kHuge, '(') + "n" + std::string(kHuge, ')');
  const std::string nots = std::string(kHuge, '!') + "n";
  std::string chain = "n";
  for (std::size_t i = 0; i < kHuge; ++i) chain += "+n";
  std::string conditionals;
  for (std::size_t i = 0; i < kHuge; ++i) conditionals += "n ? 1 : ";
  conditionals += "0";
  for (const std::string& expression : {parens, nots, chain, conditionals}) {
    EXPECT_FALSE(PluralRule::from_header(header(expression)).has_value());
  }

  // Nesting well within the bound still works.
  const std::string modest = std::string(40, '(') + "n != 1" + std::string(40, ')');
  auto rule = PluralRule::from_header(header(modest));
  ASSERT_TRUE(rule.has_value());
  EXPECT_EQ(rule->evaluate(1), 0u);
  EXPECT_EQ(rule->evaluate(2), 1u);
}

TEST(PluralRule, DefaultRuleIsEnglish) {
  const PluralRule rule = PluralRule::default_rule();
  EXPECT_EQ(rule.plural_count(), 2u);
  EXPECT_EQ(rule.evaluate(1), 0u);
  EXPECT_EQ(rule.evaluate(0), 1u);
  EXPECT_EQ(rule.evaluate(2), 1u);
}

}  // namespace
}  // namespace tw
