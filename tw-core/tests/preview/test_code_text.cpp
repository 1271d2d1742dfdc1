#include <gtest/gtest.h>

#include <string>

#include "scratch.hpp"
#include "tw-core/preview/code_text.hpp"

namespace {

std::string lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "line\n";
  return text;
}

TEST(CodeText, CutsByBytesLinesAndMarks) {
  struct Case {
    const char* what;
    std::string bytes;
    bool refused;
    std::string text;  // empty: not compared
    bool truncated;
  };
  const std::string two_mib = lines(2 * 1'048'576 / 5 + 1);
  Case cases[] = {
      {"empty", "", false, "", false},
      {"NUL within the first mebibyte", std::string("abc\0def", 7), true, "", false},
      {"NUL after the first mebibyte", std::string(1'048'575, 'a') + "\n" + std::string("\0", 1), false, "", true},
      {"byte-order mark dropped", "\xEF\xBB\xBFint x;\n", false, "int x;\n", false},
      {"invalid UTF-8 replaced", "a\xFF" "b", false, "a\xEF\xBF\xBD" "b", false},
      {"20,000 lines stay whole", lines(20'000), false, lines(20'000), false},
      {"20,001 lines lose the last", lines(20'001), false, lines(20'000), true},
      {"2 MiB cut at a line end", two_mib, false, "", true},
  };
  for (const Case& c : cases) {
    std::optional<tw::CodePreview> got = tw::cut_code_text(std::string_view(c.bytes).substr(0, tw::kCodeByteLimit + 1));
    ASSERT_EQ(!got, c.refused) << c.what;
    if (!got) continue;
    if (!c.text.empty() || c.bytes.empty()) {
      EXPECT_EQ(got->text, c.text) << c.what;
    }
    EXPECT_EQ(got->truncated, c.truncated) << c.what;
  }
  std::optional<tw::CodePreview> big = tw::cut_code_text(std::string_view(two_mib).substr(0, tw::kCodeByteLimit + 1));
  ASSERT_TRUE(big);
  EXPECT_LE(big->text.size(), tw::kCodeByteLimit);
  EXPECT_TRUE(big->text.ends_with('\n'));
  // A minified file keeps its one line as it is.
  const std::string minified(600'000, 'a');
  std::optional<tw::CodePreview> one = tw::cut_code_text(minified);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->text, minified);
  EXPECT_FALSE(one->truncated);
}

// The details pane's text preview breaks a long line into pieces of at most 4,096 characters
// (counted as characters, not bytes).
TEST(CodeText, BreaksLongLines) {
  std::string text = std::string(4'096, 'a') + "\n" + std::string(4'097 * 2, 'b');
  EXPECT_TRUE(tw::break_long_lines(text));
  EXPECT_EQ(text, std::string(4'096, 'a') + "\n" + std::string(4'096, 'b') + "\n" + std::string(4'096, 'b') + "\n" +
                      std::string(2, 'b'));
  std::string wide;
  for (int i = 0; i < 4'097; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(tw::break_long_lines(wide));
  EXPECT_EQ(wide.find('\n'), 4'096u * 2);
  std::string fits = std::string(4'096, 'c') + "\n";
  EXPECT_FALSE(tw::break_long_lines(fits));
  EXPECT_EQ(fits, std::string(4'096, 'c') + "\n");
}

TEST(CodeText, ReadsOnlyRegularFiles) {
  Scratch scratch;
  std::optional<tw::CodePreview> got = tw::show_code_preview(scratch.write("a.cpp", "int main() {}\n"), "cpp", false, nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "int main() {}\n");
  EXPECT_FALSE(got->syntax_name.empty());
  EXPECT_FALSE(tw::show_code_preview(scratch.dir, "cpp", false, nullptr));
  GCancellable* cancelled = g_cancellable_new();
  g_cancellable_cancel(cancelled);
  EXPECT_FALSE(tw::show_code_preview(scratch.write("b.cpp", "x"), "cpp", false, cancelled));
  g_object_unref(cancelled);
}

}  // namespace
