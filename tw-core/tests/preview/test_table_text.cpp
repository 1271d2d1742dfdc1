/*
 * Tests the splitting of delimited text into rows and cells, its limits on rows, cells and cell
 * length, and the naming of columns. The program's global operator new and delete are replaced
 * here so that allocations made through them are counted in two atomics. The huge-line test resets
 * the peak to the current use, parses, and reads the difference, which bounds the memory a single
 * line may take.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "scratch.hpp"
#include "tw-core/preview/table_text.hpp"

namespace {

// The test program's heap in use and its peak, for the bound on what a hostile line costs.
std::atomic<std::size_t> heap_in_use{0};
// Raised by operator new alone; a test lowers it to the current use before measuring.
std::atomic<std::size_t> heap_peak{0};

}  // namespace

// Counts the block's usable size rather than the size asked for, because delete has only the
// pointer and must subtract the same figure.
void* operator new(std::size_t size) {
  // malloc(0) may return null, which would be taken for a failure below; operator new must give a
  // real pointer even for size 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = heap_in_use += malloc_usable_size(p);
  // A failed exchange reloads peak with the value another thread stored, so the loop ends once the
  // peak is at least now.
  for (std::size_t peak = heap_peak; now > peak && !heap_peak.compare_exchange_weak(peak, now);) {
  }
  return p;
}
// GCC takes every operator new block for its own allocator's; this file's come from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  // The size must be read before the block is freed.
  heap_in_use -= malloc_usable_size(p);
  std::free(p);
}
#pragma GCC diagnostic pop
// The sized form ignores its size and goes through the same count, so both forms balance operator
// new.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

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
  // The length 3 takes in the NUL, and a NUL makes the whole input refused.
  EXPECT_FALSE(tw::parse_table(std::string("a,\0", 3), ','));
}

TEST(TableText, KeepsItsLimits) {
  // Exactly 500 rows are complete; truncated is set only when a further record exists.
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
  // The trailing comma makes 61 fields, of which 50 are kept.
  for (int i = 0; i < 60; ++i) wide += std::to_string(i) + ",";
  std::optional<tw::TablePreview> cut = tw::parse_table(wide, ',');
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->rows.at(0).size(), 50u);
  EXPECT_EQ(cut->columns, 50u);
  EXPECT_TRUE(cut->truncated);

  std::string long_cell;
  // The character takes two bytes, so 300 of them are 600 bytes; the result of 256 shows that the
  // cut counts characters.
  for (int i = 0; i < 300; ++i) long_cell += "\xC3\xA9";
  std::optional<tw::TablePreview> cell = tw::parse_table(long_cell + "\n", ',');
  ASSERT_TRUE(cell);
  EXPECT_EQ(g_utf8_strlen(cell->rows.at(0).at(0).c_str(), -1), 256);

  std::optional<tw::TablePreview> bad = tw::parse_table("a\xFF", ',');
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->rows.at(0).at(0), "a\xEF\xBF\xBD");
}

// A line of millions of empty fields is split only as far as the cell cut: what it costs stays
// near the line's own size, and the records after it are still read.
TEST(TableText, AHugeLineIsSplitOnlyToTheCellCut) {
  // Both lines leave room for "\nnext\n" within the byte limit. In the second, the quoted line
  // feed lies past the cut and must still not end the record, or a third row would appear.
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"commas", std::string(tw::kTableByteLimit - 8, ',')},
      {"quoted commas and a quoted line break past the cut",
       std::string(60, ',') + "\"a\nb\"" + std::string(tw::kTableByteLimit - 80, ',')},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.line + "\nnext\n";
    // Taken after bytes is built, so the input itself is not part of the measured growth.
    heap_peak = heap_in_use.load();
    const std::size_t before = heap_in_use;
    std::optional<tw::TablePreview> got = tw::parse_table(bytes, ',');
    const std::size_t peak = heap_peak - before;
    ASSERT_TRUE(got) << c.what;
    ASSERT_EQ(got->rows.size(), 2u) << c.what;
    EXPECT_EQ(got->rows[0], tw::TableRow(tw::kTableCellLimit, "")) << c.what;
    EXPECT_EQ(got->rows[1], tw::TableRow{"next"}) << c.what;
    EXPECT_TRUE(got->truncated) << c.what;
    EXPECT_LT(peak, std::size_t(1) << 20) << c.what << ": bytes of heap at the peak";
  }
}

TEST(TableText, ReadsTheFileAndNamesColumns) {
  Scratch scratch;
  std::optional<tw::TablePreview> got = tw::read_table_preview(scratch.write("t.csv", "a,b\n"), ',', nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rows, (Rows{{"a", "b"}}));
  EXPECT_FALSE(tw::read_table_preview(scratch.dir, ',', nullptr));

  // There is no zero digit: 52 is 2*26, yet gives AZ (1*26 + 26), and 703 is 676 + 26 + 1, AAA.
  struct Name {
    std::size_t number;
    const char* letters;
  } names[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {50, "AX"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  for (const Name& n : names) EXPECT_EQ(tw::column_letters(n.number), n.letters) << n.number;
}

}  // namespace
