/*
 * Checks two pattern syntaxes, a plain one with stars and question marks that ignores case and a
 * glob with bracket sets that compares exactly, and the name searches built around them. The first
 * tests ask whether a pattern covers a whole text, both through one-call functions and through
 * patterns compiled once and run several times. Long and repetitive patterns then check that the
 * answers hold at sizes where simple matchers break down. The later tests find where a file's
 * extension starts and use that to decide which hits inside a name count. The last one drives the
 * matcher by hand, one character at a time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tw-core/wildcard/wildcard.hpp"

namespace tw {
namespace {

// Shared by both syntaxes. The same pattern can differ between them: "[ab]" is literal text in the
// first test and would be a set in the second.
struct Case {
  const char* pattern;
  const char* text;
  bool expected;
};

// The pattern must cover the whole text, and both sides are lower-cased. A star may stand for
// nothing, but a question mark needs exactly one character, counted in code points and not in
// bytes.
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

// A bracket without a partner is literal. A "]" directly after the opening, or after "!" or "^",
// is a member and does not close the set, so "[]]" matches "]" while "[!]" has no end and is plain
// text. A hyphen is literal at the end or right after a range: "[a-c-e]" holds a to c, the hyphen
// and e, but not d.
TEST(GlobMatches, SetsAndLiteralBrackets) {
  const Case cases[] = {
      {"[!a]*", "bat", true},   {"[!a]*", "apple", false}, {"[a-c]at", "cat", true},
      {"[a-c]at", "dat", false}, {"[", "[", true},          {"a[b", "a[b", true},
      {"[]]", "]", true},        {"[]", "[]", true},        {"[^x]", "y", true},
      {"?", "", false},          {"*", "", true},           {"", "", true},
      {"A*", "abc", false},  // exact comparison
      {"[a-]", "-", true},       {"[a-]", "b", false},      {"[a-c-e]", "-", true},
      {"[a-c-e]", "e", true},    {"[a-c-e]", "d", false},   {"[c-a]", "b", false},
      {"[c-a]", "a", false},  // a range written backwards holds nothing
      {"[!]", "[!]", true},      {"[^", "[^", true},        {"[!]]", "a", true},
      {"[é-ï]x", "íx", true},    {"*[", "ab[", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

TEST(WildcardPattern, LongPatternsSpanSeveralWordsOfStates) {
  std::string pattern;
  std::string text;
  // Fifty rounds add "*x" and a hundred add "?", so the pattern is 200 characters long and its
  // states cannot fit in one 64-bit word.
  for (int i = 0; i < 150; ++i) {
    pattern += (i % 3 == 0) ? "*x" : "?";
    text += (i % 3 == 0) ? "yx" : "z";
  }
  WildcardPattern compiled(pattern);
  EXPECT_GT(compiled.size(), 64u);
  EXPECT_TRUE(compiled.matches(text));
  // The last round adds "?" and "z". Without that "z" the final question mark has nothing to take,
  // and no star can make up for it because each "x" of the text is already needed.
  EXPECT_FALSE(compiled.matches(text.substr(0, text.size() - 1)));
}

// A pattern that sends a backtracking matcher into exponential work must finish at once here;
// the test only checks the answer, the time shows in the benchmark.
TEST(WildcardPattern, HostilePatternOnLongName) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "b";
  // The name holds no "b", so the mismatch shows only at its end, after each star could have been
  // stretched in a great many ways.
  const std::string name(4000, 'a');
  EXPECT_FALSE(wildcard_matches(pattern, name));
  EXPECT_TRUE(wildcard_matches(pattern, name + "b"));
}

TEST(WildcardPattern, InvalidUtf8IsOneReplacementCharacterPerByte) {
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  // The stray byte counts as one character here and the two below as two, which is one too many
  // for a single question mark.
  EXPECT_TRUE(wildcard_matches("a?b", "a\xff" "b"));
  EXPECT_FALSE(wildcard_matches("a?b", "a\xff\xfe" "b"));
}

// A long pattern is a pattern all the same; a name shorter than what it needs is refused before
// any work on it.
TEST(GlobMatches, LongPatternsStayPatterns) {
  const std::string marks(600, '?');
  EXPECT_TRUE(glob_matches(marks, std::string(600, 'x')));
  EXPECT_FALSE(glob_matches(marks, std::string(599, 'x')));
  // The text is made of question marks too, but ten characters cannot fill 600 places.
  EXPECT_FALSE(glob_matches(marks, marks.substr(0, 10)));
  const std::string stars = std::string(5000, '*') + "end";
  EXPECT_TRUE(glob_matches(stars, "the end"));
  // Stars add nothing to the least length, so of 5003 characters only the three of "end" count.
  EXPECT_EQ(WildcardPattern(compile_glob(stars)).least_chars(), 3u);
  EXPECT_TRUE(name_pattern_search(std::string(300, '?') + "*", std::string(301, 'y') + ".txt", false));
  EXPECT_FALSE(name_pattern_search(std::string(300, '?'), std::string(200, 'y'), false));
}

// Three elements come from "[!a]?*": the negated set, the single character and the star. One
// compiled list serves several runs, and "b" fails because nothing is left for the question mark.
TEST(GlobMatches, CompiledElementsRunTheSame) {
  const auto elements = compile_glob("[!a]?*");
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[0].kind, GlobElement::Kind::NotSet);
  EXPECT_TRUE(run_glob(elements, "bx"));
  EXPECT_FALSE(run_glob(elements, "ax"));
  EXPECT_FALSE(run_glob(elements, "b"));
}

// The start is a byte offset just past the last dot. An extension has one to eight characters, at
// least one of them alphabetic, and no space: "x.abcdefgh" has eight and passes, "x.abcdefghi" has
// nine and does not. A dot at the very front starts no extension, so ".bashrc" has none.
TEST(ExtensionStart, OnlyShortExtensionsWithALetter) {
  const struct {
    const char* name;
    std::optional<std::size_t> start;
  } cases[] = {
      {"a.txt", 2},           {"a.", std::nullopt},          {"a.123", std::nullopt},
      {"photo.backup123", std::nullopt},                     {"notes.ünï", 6},
      {"report.final.txt", 13}, {"archive.tar.gz", 12},      {".bashrc", std::nullopt},
      {"v1.2", std::nullopt}, {"data.backup-2024", std::nullopt}, {"a.b c", std::nullopt},
      {"a.b\u00a0", std::nullopt}, {"Makefile", std::nullopt}, {"x.abcdefgh", 2},
      {"x.abcdefghi", std::nullopt}, {"x.12345678a", std::nullopt},
      // Alphabetic but not letters: a vowel sign and a combining mark (Other_Alphabetic), circled
      // letters (Other_Lowercase, Other_Uppercase).
      {"a.1ा", 2},      {"a.2ͅ", 2},              {"a.ⓐ", 2},  {"a.Ⓐ", 2},
      {"a.1́", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_start(c.name), c.start) << c.name;
}

// Each row holds two answers for one needle and name, so the effect of the extensions flag can be
// read side by side.
struct NameCase {
  const char* needle;
  const char* name;
  bool without;  // extensions flag clear
  bool with;     // extensions flag set
};

// A hit must start before the extension or be the whole extension, with or without its dot. The
// flag also admits hits that start at the dot or at the extension's first character: in
// "notes.txt" it admits "tx" but still not "xt", which starts further in. A name without an
// extension, such as "v1.2", takes hits anywhere.
TEST(NameContains, WordsStayOutOfExtensions) {
  const NameCase cases[] = {
      {"report", "report.txt", true, true}, {"t.t", "report.txt", true, true},
      {".", "report.txt", false, true},     {"tx", "notes.txt", false, true},
      {"xt", "notes.txt", false, false},    {"txt", "notes.txt", true, true},
      {".txt", "notes.txt", true, true},    {"mo", "memo.txt", true, true},
      {".t", "memo.txt", false, true},      {"ake", "Makefile", true, true},
      {".2", "v1.2", true, true},           {"zz", "notes.txt", false, false},
      // Only the first occurrence counts: "t" first stands before the dot.
      {"t", "notes.txt", true, true},
      {"x", "a.x.x", true, true},  // only the last dot starts the extension
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(name_contains(c.needle, c.name, false), c.without) << c.needle << " in " << c.name;
    EXPECT_EQ(name_contains(c.needle, c.name, true), c.with) << c.needle << " in " << c.name;
  }
}

// Patterns follow the same rule and need not cover the name: "b?d" is found inside "abcde". In
// "notes.txt", "tx*" passes without the flag because the star can take the extension to its end,
// while "t[x]" stops short of it and needs the flag.
TEST(NamePatternSearch, StartsBeforeTheExtensionOrTakesItWhole) {
  const NameCase cases[] = {
      {"re*t", "report.txt", true, true}, {"*.txt", "report.txt", true, true},
      {"tx*", "notes.txt", true, true},   {"x?", "notes.txt", false, false},
      {"s*e", "some.txt", true, true},    {"*", "notes.txt", true, true},
      {"*", "", true, true},              {"?", "", false, false},
      {"t[x]", "notes.txt", false, true},  {"b?d", "abcde", true, true},
      {"[0-9]", "v1.2", true, true},      {".t?t", "notes.txt", true, true},
      {"q*", "notes.txt", false, false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(name_pattern_search(c.needle, c.name, false), c.without) << c.needle << " in " << c.name;
    EXPECT_EQ(name_pattern_search(c.needle, c.name, true), c.with) << c.needle << " in " << c.name;
  }
}

// A long pattern against a long name keeps to one state set per character.
TEST(NamePatternSearch, LongPatternOnLongName) {
  std::string pattern;
  for (int i = 0; i < 500; ++i) pattern += "*a";
  std::string name(3000, 'a');
  EXPECT_TRUE(name_pattern_search(pattern, name, false));
  // The name has no "b", so no start offset can succeed and the search must give up on all of
  // them.
  pattern += "b";
  EXPECT_FALSE(name_pattern_search(pattern, name, false));
}

// Adding a start before each character lets one run follow attempts from every offset at once, so
// the text is read a single time.
TEST(WildcardRun, StartsAtSeveralOffsets) {
  WildcardPattern pattern("re*t", WildcardSyntax::WithSets, false);
  WildcardRun run(pattern);
  const std::u32string text = U"a report";
  bool found = false;
  for (char32_t c : text) {
    run.add_start();
    if (run.at_end()) found = true;
    run.step_glob(c);
  }
  // The end is tested before each step, so a match finished by the last character shows only here.
  // In "a report" the pattern begins at "r" and is completed by the final "t".
  found = found || run.at_end();
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tw
