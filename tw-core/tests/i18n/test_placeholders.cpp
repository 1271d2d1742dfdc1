/*
 * Runs fill_placeholders over a table of texts, name and value pairs and expected results, then
 * checks that translate_format fills the English text in a process where no catalogue was
 * installed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

TEST(FillPlaceholders, FillsNamedValues) {
  struct Case {
    const char* text;
    std::vector<Placeholder> pairs;
    const char* expected;
  };
  // A name runs from an opening brace to the next closing one, so "{{count}}" asks for "{count"
  // and leaves the last brace behind, giving "no}". Inserted values are not scanned again: with a
  // = "{b}" and b = "B", "{a}{b}" gives "{b}B".
  const Case cases[] = {
      {"{count} of {total}", {{"count", "3"}, {"total", "10"}}, "3 of 10"},
      {"{count} of {total}", {{"count", "3"}}, "3 of {total}"},
      {"{name} and {name}", {{"name", "x"}}, "x and x"},
      {"open {name", {{"name", "x"}}, "open {name"},
      {"a {b} c {d", {{"b", "B"}, {"d", "D"}}, "a B c {d"},
      {"{n}", {{"n", "first"}, {"n", "second"}}, "first"},
      {"{a}{b}", {{"a", "{b}"}, {"b", "B"}}, "{b}B"},
      {"{{count}}", {{"count", "3"}, {"{count", "no"}}, "no}"},
      {"{{count}}", {{"count", "3"}}, "{{count}}"},
      {"lone } brace", {{"x", "y"}}, "lone } brace"},
      {"{}", {{"", "empty"}}, "empty"},
      {"{Count}", {{"count", "3"}}, "{Count}"},
      {"{ count }", {{"count", "3"}}, "{ count }"},
      {"", {{"a", "b"}}, ""},
      {"no placeholders", {}, "no placeholders"},
      {"{x}", {{"x", ""}}, ""},
      {"ünï {côde} ✓", {{"côde", "ß"}}, "ünï ß ✓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fill_placeholders(c.text, c.pairs), c.expected);
  }
}

TEST(FillPlaceholders, TranslateFormatWithoutCatalogueFillsEnglish) {
  EXPECT_EQ(translate_format("{files} Files, {folders} Folders", {{"files", "1"}, {"folders", "2"}}),
            "1 Files, 2 Folders");
}

}  // namespace
}  // namespace tw
