#include <gtest/gtest.h>

#include <string>

#include "scratch.hpp"
#include "tw-core/preview/table_text.hpp"

namespace {

using Rows = std::vector<tw::TableRow>;

TEST(TableText, SplitsRecords) {
  struct Case {
    const char* what;
    std::string bytes;
    char delimiter;
    Rows rows;
    std::size_t columns;
    bool truncated;
  } cases[] = {
      {"empty", "", ',', {}, 0, false},
      {"first line is data", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}, 2, false},
      {"ragged rows", "a,b,c\r\n1,2,3,4,5\r2,3", ',', {{"a", "b", "c"}, {"1", "2", "3", "4", "5"}, {"2", "3"}}, 5, false},
      {"quoted delimiter, line feed, doubled quote", "\"a,b\",\"x\ny\",\"say \"\"hi\"\"\"\n", ',',
       {{"a,b", "x\ny", "say \"hi\""}}, 3, false},
      {"tabs", "a\tb,c\n", '\t', {{"a", "b,c"}}, 2, false},
      {"blank lines passed over", "a\n\n\nb\n", ',', {{"a"}, {"b"}}, 1, false},
      {"empty fields kept", ",,\n", ',', {{"", "", ""}}, 3, false},
  };
  for (const auto& c : cases) {
    std::optional<tw::TablePreview> got = tw::parse_table(c.bytes, c.delimiter);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->rows, c.rows) << c.what;
    EXPECT_EQ(got->columns, c.columns) << c.what;
    EXPECT_EQ(got->truncated, c.truncated) << c.what;
  }
  EXPECT_FALSE(tw::parse_table(std::string("a,\0", 3), ','));
}

TEST(TableText, KeepsItsLimits) {
  std::string rows_500;
  for (int i = 0; i < 500; ++i) rows_500 += "x\n";
  std::optional<tw::TablePreview> exact = tw::parse_table(rows_500, ',');
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->rows.size(), 500u);
  EXPECT_FALSE(exact->truncated);
  std::optional<tw::TablePreview> more = tw::parse_table(rows_500 + "y\n", ',');
  ASSERT_TRUE(more);
  EXPECT_EQ(more->rows.size(), 500u);
  EXPECT_TRUE(more->truncated);

  std::string wide;
  for (int i = 0; i < 60; ++i) wide += std::to_string(i) + ",";
  std::optional<tw::TablePreview> cut = tw::parse_table(wide, ',');
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->rows.at(0).size(), 50u);
  EXPECT_EQ(cut->columns, 50u);
  EXPECT_TRUE(cut->truncated);

  std::string long_cell;
  for (int i = 0; i < 300; ++i) long_cell += "\xC3\xA9";
  std::optional<tw::TablePreview> cell = tw::parse_table(long_cell + "\n", ',');
  ASSERT_TRUE(cell);
  EXPECT_EQ(g_utf8_strlen(cell->rows.at(0).at(0).c_str(), -1), 256);

  std::optional<tw::TablePreview> bad = tw::parse_table("a\xFF", ',');
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->rows.at(0).at(0), "a\xEF\xBF\xBD");
}

TEST(TableText, ReadsTheFileAndNamesColumns) {
  Scratch scratch;
  std::optional<tw::TablePreview> got = tw::read_table_preview(scratch.write("t.csv", "a,b\n"), ',', nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rows, (Rows{{"a", "b"}}));
  EXPECT_FALSE(tw::read_table_preview(scratch.dir, ',', nullptr));

  struct Name {
    std::size_t number;
    const char* letters;
  } names[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {50, "AX"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  for (const Name& n : names) EXPECT_EQ(tw::column_letters(n.number), n.letters) << n.number;
}

}  // namespace
