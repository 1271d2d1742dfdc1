#include <gtest/gtest.h>

#include <string>

#include "tw-core/wildcard/wildcard.hpp"

namespace tw {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool expected;
};

TEST(WildcardMatches, StarsMarksAndCaseFolding) {
  const Case cases[] = {
      {"*.pdf", "Report.PDF", true},
      {"*.PDF", "a.pdf", true},
      {"*.pdf", "pdf", false},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "é", true},  // one character, two bytes
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"**a", "ba", true},
      {"[ab]", "[ab]", true},  // no sets in this syntax
      {"ÄPFEL*", "äpfel.txt", true},
      {"straße", "STRASSE", false},  // lower-casing, not case folding to "ss"
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_matches(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

TEST(GlobMatches, SetsAndLiteralBrackets) {
  const Case cases[] = {
      {"[!a]*", "bat", true},   {"[!a]*", "apple", false}, {"[a-c]at", "cat", true},
      {"[a-c]at", "dat", false}, {"[", "[", true},          {"a[b", "a[b", true},
      {"[]]", "]", true},        {"[]", "[]", true},        {"[^x]", "y", true},
      {"?", "", false},          {"*", "", true},           {"", "", true},
      {"A*", "abc", false},  // exact comparison
  };
  for (const Case& c : cases)
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

TEST(WildcardPattern, LongPatternsSpanSeveralWordsOfStates) {
  std::string pattern;
  std::string text;
  for (int i = 0; i < 150; ++i) {
    pattern += (i % 3 == 0) ? "*x" : "?";
    text += (i % 3 == 0) ? "yx" : "z";
  }
  WildcardPattern compiled(pattern);
  EXPECT_GT(compiled.size(), 64u);
  EXPECT_TRUE(compiled.matches(text));
  EXPECT_FALSE(compiled.matches(text.substr(0, text.size() - 1)));
}

// A pattern that sends a backtracking matcher into exponential work must finish at once here;
// the test only checks the answer, the time shows in the benchmark.
TEST(WildcardPattern, HostilePatternOnLongName) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "b";
  const std::string name(4000, 'a');
  EXPECT_FALSE(wildcard_matches(pattern, name));
  EXPECT_TRUE(wildcard_matches(pattern, name + "b"));
}

TEST(WildcardPattern, InvalidUtf8IsOneReplacementCharacterPerByte) {
  EXPECT_TRUE(wildcard_matches("a?b", "a\xff" "b"));
  EXPECT_FALSE(wildcard_matches("a?b", "a\xff\xfe" "b"));
}

TEST(WildcardRun, StartsAtSeveralOffsets) {
  WildcardPattern pattern("re*t", WildcardSyntax::WithSets, false);
  WildcardRun run(pattern);
  const std::u32string text = U"a report";
  bool found = false;
  for (char32_t c : text) {
    run.add_start();
    if (run.at_end()) found = true;
    run.step(c);
  }
  found = found || run.at_end();
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tw
