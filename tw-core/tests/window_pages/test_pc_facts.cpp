// The This PC page's sections (size ranges, deciles of use, name buckets, their keys) and the
// order of its tiles inside a section.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "tw-core/window_pages/pc_facts.hpp"

namespace tw {
namespace {

// Each row pairs a drive's space, total first and free second, with the section title it must get.
// The edges matter most: 16 GiB exactly stays in the first range and one byte more moves to the
// next, so upper bounds are inclusive. PcSpace{1000, 45} is 95.5% used and 4.5% free, which puts
// it in the top decile of one grouping and the bottom decile of the other. A total of zero has no
// percentage and counts as unspecified.
TEST(ThisPcGroups, RangesDecilesAndNameBucketsWithTheirKeys) {
  constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
  const auto tile = [](const char* name) {
    DriveTile t;
    t.name = name;
    return t;
  };
  const struct {
    const char* name;
    std::optional<PcSpace> space;
    PcGrouping grouping;
    const char* title;
  } cases[] = {
      {"Stick", PcSpace{16 * GiB, 0}, PcGrouping::TotalSize, "0 GB - 16 GB"},
      {"Stick", PcSpace{16 * GiB + 1, 0}, PcGrouping::TotalSize, "16 GB - 80 GB"},
      {"Big", PcSpace{2048 * GiB, 0}, PcGrouping::TotalSize, ">1 TB"},
      {"New", std::nullopt, PcGrouping::TotalSize, "Unspecified"},
      {"Full", PcSpace{1000, 45}, PcGrouping::PercentFull, "90% - 100% full"},
      {"Full", PcSpace{1000, 45}, PcGrouping::FreeSpace, "0% - 9% free"},
      {"Tenth", PcSpace{1000, 900}, PcGrouping::PercentFull, "10% - 19% full"},
      {"Tenth", PcSpace{1000, 900}, PcGrouping::FreeSpace, "90% - 100% free"},
      {"Empty", PcSpace{0, 0}, PcGrouping::PercentFull, "Unspecified"},
      {"\u00c9t\u00e9", std::nullopt, PcGrouping::Name, "A \u2013 H"},
      {"7 Seas", std::nullopt, PcGrouping::Name, "0 \u2013 9"},
      {"_backup", std::nullopt, PcGrouping::Name, "A \u2013 H"},
      {"Zip", std::nullopt, PcGrouping::Name, "Q \u2013 Z"},
      {"\u0391\u03b8\u03ae\u03bd\u03b1", std::nullopt, PcGrouping::Name, "Other"},
  };
  // The name rows show that accents are folded, a leading underscore does not decide the bucket,
  // and Greek letters fall into Other.
  for (const auto& c : cases) EXPECT_EQ(pc_group_of(tile(c.name), c.space, c.grouping).title, c.title) << c.name;
  // The key comes from the title "0 – 9": the space, the dash and the second space each show up as
  // one hyphen.
  EXPECT_EQ(pc_group_of(tile("7"), std::nullopt, PcGrouping::Name).key, "pc-group-0---9");
  EXPECT_EQ(pc_group_of(tile("x"), std::nullopt, PcGrouping::TotalSize).order, std::numeric_limits<std::uint64_t>::max());
  // 955 of 1000 used is 95.50%, held as 9550; one third used gives 3333, with the rest of the
  // fraction dropped.
  EXPECT_EQ(pc_used_hundredths(PcSpace{1000, 45}), 9550u);
  EXPECT_EQ(pc_used_hundredths(PcSpace{3, 2}), 3333u);
}

TEST(ThisPcSort, NameKeepsPageOrderSizesPutUnknownFirstAndDescendingReversesAll) {
  const auto item = [](std::uint32_t index, const char* type, std::optional<PcSpace> space) {
    PcItemFacts i;
    i.index = index;
    i.type_label = type;
    i.space = space;
    return i;
  };
  // Used shares are 80% for item 0, 10% for item 2 and 90% for item 3; item 1 has no known space.
  // Items 2 and 3 share a total of 100 to force a tie.
  const std::vector<PcItemFacts> items = {item(0, "Local Disk", PcSpace{500, 100}), item(1, "Portable Device", std::nullopt),
                                     item(2, "Local Disk", PcSpace{100, 90}), item(3, "Network Drive", PcSpace{100, 10})};
  const auto order = [&](PcColumn column, bool descending) {
    std::vector<std::uint32_t> positions = {0, 1, 2, 3};
    // This sort is not stable, so the comparison itself has to settle ties by index. Ascending by
    // total size gives 1, 2, 3, 0, and descending must give the exact reverse, with the tied pair
    // swapped too and the unknown item last.
    std::ranges::sort(positions, [&](std::uint32_t a, std::uint32_t b) {
      return compare_pc_items(items[a], items[b], column, descending) < 0;
    });
    return positions;
  };
  const struct {
    PcColumn column;
    bool descending;
    std::vector<std::uint32_t> order;
  } cases[] = {
      {PcColumn::Name, false, {0, 1, 2, 3}},        {PcColumn::Name, true, {3, 2, 1, 0}},
      {PcColumn::TotalSize, false, {1, 2, 3, 0}},   {PcColumn::TotalSize, true, {0, 3, 2, 1}},
      {PcColumn::FreeSpace, false, {1, 3, 2, 0}},   {PcColumn::PercentFull, false, {1, 2, 0, 3}},
      {PcColumn::Type, false, {0, 2, 3, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(order(c.column, c.descending), c.order) << int(c.column) << c.descending;
}

}  // namespace
}  // namespace tw
