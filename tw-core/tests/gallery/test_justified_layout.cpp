/*
 * Checks how photos are laid out in rows that fill a given width: when a row is closed, how edges
 * are rounded, what becomes of a short last row, how positions are looked up and how a layout is
 * patched after the photo list changes. Small tables give exact pixels for single rules, while
 * seeded lists run many ratios through the invariants in expect_well_formed. The patch tests
 * measure against compute() itself: rows laid out anew must equal a fresh layout of just those
 * photos. Tiles are indexed like photos, and a row is the half-open range [start, end) of them.
 */
#include "tw-core/gallery/justified_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tw {
namespace {

using Aspects = std::vector<std::optional<double>>;

Aspects ratios(std::initializer_list<double> values) { return Aspects(values.begin(), values.end()); }

// Shapes every layout must have, whatever its photos.
void expect_well_formed(const JustifiedLayout& layout, std::size_t count, std::int32_t gap) {
  // Stops the helper before a wrong tile count could make the indexing below run past the end; the
  // calling test itself goes on.
  ASSERT_EQ(layout.tiles.size(), count);
  std::size_t next = 0;
  std::int32_t y = 0;
  for (const JustifiedRow& row : layout.rows) {
    EXPECT_EQ(row.start, next);
    EXPECT_LT(row.start, row.end);
    EXPECT_EQ(row.y, y);
    EXPECT_GE(row.height, 1);
    // Starts at the lowest value so that the first tile passes; after it, left edges must strictly
    // rise.
    std::int32_t x = std::numeric_limits<std::int32_t>::min();
    for (std::size_t i = row.start; i < row.end; ++i) {
      EXPECT_EQ(layout.tiles[i].y, row.y) << i;
      EXPECT_EQ(layout.tiles[i].height, row.height) << i;
      EXPECT_GE(layout.tiles[i].width, 1) << i;
      EXPECT_GT(layout.tiles[i].x, x) << i;
      x = layout.tiles[i].x;
    }
    // The next row must begin with the photo after this one and exactly one gap lower, so no photo
    // is skipped or placed twice.
    next = row.end;
    y = row.y + row.height + gap;
  }
  EXPECT_EQ(next, count);
  // The height ends at the last row's bottom edge, with no gap after it.
  if (!layout.rows.empty()) {
    EXPECT_EQ(layout.height, layout.rows.back().y + layout.rows.back().height);
  }
}

TEST(JustifiedLayout, EmptyListHasNoRowsAndNoHeight) {
  // With a gap of 4, taking one gap off an empty total would give -4; the height must still be 0.
  for (const std::int32_t gap : {0, 4}) {
    const JustifiedLayout layout = JustifiedLayout::compute({}, 800, 200, gap, false);
    EXPECT_TRUE(layout.tiles.empty());
    EXPECT_TRUE(layout.rows.empty());
    EXPECT_EQ(layout.height, 0) << gap;
  }
}

TEST(JustifiedLayout, UnknownAndExtremeRatiosAreSquaredOrClamped) {
  const struct {
    std::optional<double> aspect;
    std::int32_t width;
  } cases[] = {
      {std::nullopt, 200},
      {std::nan(""), 200},
      {std::numeric_limits<double>::infinity(), 200},
      {0.0, 200},
      {-2.0, 200},
      {1.5, 300},
      {100.0, 1000},  // a panorama counts as five times as wide as high
      {0.01, 50},     // a very tall photo as a quarter
  };
  for (const auto& c : cases) {
    // One photo in a row 2000 wide never fills it, so it keeps the target height of 200 and its
    // width shows the ratio used: 5 * 200 = 1000 for the panorama, 0.25 * 200 = 50 for the tall
    // one.
    const Aspects aspects{c.aspect};
    const JustifiedLayout layout = JustifiedLayout::compute(aspects, 2000, 200, 4, false);
    ASSERT_EQ(layout.tiles.size(), 1u);
    EXPECT_EQ(layout.tiles[0], (TileRect{0, 0, c.width, 200})) << c.aspect.value_or(-1);
  }
}

TEST(JustifiedLayout, FullRowKeepsOrDropsItsLastPhotoByTheNearerHeightInRatio) {
  // Row height is the width divided by the sum of ratios, as the gap is 0. At 250, three squares
  // give 83.3 and two give 125; they are off the target by factors of 1.2 and 1.25, so the third
  // stays. At 230 the factors are 1.30 and 1.15, so it starts the next row. At 390 the heights are
  // 75 and 130, factors 1.33 and 1.3, so the photo is dropped although 75 is fewer pixels away. In
  // the tie, 50 and 200 are both off by 2.
  const struct {
    const char* what;
    Aspects aspects;
    std::int32_t width;
    std::vector<JustifiedRow> rows;
    std::vector<TileRect> tiles;
  } cases[] = {
      {"a single photo wider than the row gets a lower row of its own", ratios({4}), 300, {{0, 1, 0, 75}},
       {{0, 0, 300, 75}}},
      {"keeping the photo is nearer", ratios({1, 1, 1}), 250, {{0, 3, 0, 83}},
       {{0, 0, 83, 83}, {83, 0, 84, 83}, {167, 0, 83, 83}}},
      {"dropping the photo is nearer", ratios({1, 1, 1}), 230, {{0, 2, 0, 115}, {2, 3, 115, 100}},
       {{0, 0, 115, 115}, {115, 0, 115, 115}, {0, 115, 100, 100}}},
      // 130 is nearer 100 than 75 in pixels but farther in ratio.
      {"nearer in ratio, not in pixels", ratios({1.5, 1.5, 2.2}), 390, {{0, 2, 0, 130}, {2, 3, 130, 100}},
       {{0, 0, 195, 130}, {195, 0, 195, 130}, {0, 130, 220, 100}}},
      {"a tie keeps the photo", ratios({1, 3}), 200, {{0, 2, 0, 50}}, {{0, 0, 50, 50}, {50, 0, 150, 50}}},
  };
  for (const auto& c : cases) {
    const JustifiedLayout layout = JustifiedLayout::compute(c.aspects, c.width, 100, 0, false);
    EXPECT_EQ(layout.rows, c.rows) << c.what;
    EXPECT_EQ(layout.tiles, c.tiles) << c.what;
  }
}

TEST(JustifiedLayout, ShortLastRowStaysAtTargetOrIsBalanced) {
  // Gaps come off the width first: (1000 - 4) / 10 = 99.6 for the first row, shown as 100. Tile
  // widths use the unrounded height, hence 5 * 99.6 = 498 and not 500. Ratios 4 and 4 give 996 / 8
  // = 124.5, within the limit of 150, so that row is justified. A single 4 would need 250, so it
  // joins the row above: (1000 - 8) / 14 = 70.86, shown as 71.
  const struct {
    const char* what;
    Aspects aspects;
    bool balance;
    std::vector<JustifiedRow> rows;
    std::vector<TileRect> tiles;
    std::int32_t height;
  } cases[] = {
      {"unbalanced: left-aligned at the target height", ratios({1, 1, 1}), false, {{0, 3, 0, 100}},
       {{0, 0, 100, 100}, {104, 0, 100, 100}, {208, 0, 100, 100}}, 100},
      // 124.5 rounds away from zero.
      {"balanced: justified when at most 1.5 times the target", ratios({5, 5, 4, 4}), true,
       {{0, 2, 0, 100}, {2, 4, 104, 125}},
       {{0, 0, 498, 100}, {502, 0, 498, 100}, {0, 104, 498, 125}, {502, 104, 498, 125}}, 229},
      {"balanced: merged into the row above when taller", ratios({5, 5, 4}), true, {{0, 3, 0, 71}},
       {{0, 0, 354, 71}, {358, 0, 355, 71}, {717, 0, 283, 71}}, 71},
      {"balanced: alone, it stays at the target height", ratios({1}), true, {{0, 1, 0, 100}},
       {{0, 0, 100, 100}}, 100},
  };
  for (const auto& c : cases) {
    const JustifiedLayout layout = JustifiedLayout::compute(c.aspects, 1000, 100, 4, c.balance);
    EXPECT_EQ(layout.rows, c.rows) << c.what;
    EXPECT_EQ(layout.tiles, c.tiles) << c.what;
    EXPECT_EQ(layout.height, c.height) << c.what;
  }
}

// Ratios that give every kind of row, from a fixed seed.
Aspects mixed_photos(std::size_t count) {
  Aspects out;
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps by definition, so the list is the same on each run, and a shorter
    // list is the beginning of a longer one.
    seed = seed * 1103515245u + 12345u;
    // Runs from 0.2 to 5.75, a little beyond the limits of 0.25 and 5 at both ends, so clamped
    // photos occur too.
    const double ratio = 0.2 + double((seed >> 8) % 1000) / 180.0;
    out.push_back(i % 11 == 5 ? std::nullopt : std::optional<double>(ratio));
  }
  return out;
}

TEST(JustifiedLayout, JustifiedRowsEndExactlyAtTheWidth) {
  const Aspects aspects = mixed_photos(300);
  for (const std::int32_t width : {97, 640, 1001, 1923}) {
    for (const bool balance : {false, true}) {
      const JustifiedLayout layout = JustifiedLayout::compute(aspects, width, 180, 4, balance);
      expect_well_formed(layout, aspects.size(), 4);
      // Without balancing the last row may be short; every other row is justified.
      const std::size_t justified = balance ? layout.rows.size() : layout.rows.size() - 1;
      for (std::size_t r = 0; r < justified; ++r) {
        const TileRect& last = layout.tiles[layout.rows[r].end - 1];
        // Must be exact: rounding each width by itself would let errors add up and leave the right
        // edge ragged.
        EXPECT_EQ(last.x + last.width, width) << "width " << width << " row " << r;
      }
    }
  }
}

TEST(JustifiedLayout, BandsAndPointsFindRowsAndPhotosButNotGaps) {
  const JustifiedLayout layout = JustifiedLayout::compute(ratios({5, 5, 4, 4}), 1000, 100, 4, true);
  // Rows cover 0 to 100 and 104 to 229, with the bottom excluded in rows and bands alike. The band
  // 100 to 104 lies wholly in the gap and gives the empty range (1, 1), while 103 to 105 reaches
  // row 1. Bands above or below everything give an empty range at that end.
  const struct {
    std::int32_t top, bottom;
    std::size_t first, last;
  } bands[] = {{0, 1, 0, 1}, {100, 104, 1, 1}, {103, 105, 1, 2}, {0, 1000, 0, 2}, {229, 300, 2, 2}, {-10, 0, 0, 0}};
  for (const auto& b : bands)
    EXPECT_EQ(layout.rows_in_band(b.top, b.bottom), (std::pair{b.first, b.last})) << b.top << ".." << b.bottom;

  // Left and top edges belong to a tile, right and bottom edges do not: y = 104 hits photo 2,
  // while y = 229 and x = 1000 hit nothing.
  const struct {
    double x, y;
    std::optional<std::size_t> photo;
  } points[] = {
      {10, 10, 0},  {497.9, 99.9, 0}, {499, 10, std::nullopt}, {502, 10, 1},   {10, 101, std::nullopt},
      {10, 104, 2}, {999, 228, 3},    {10, 229, std::nullopt}, {-1, 10, std::nullopt}, {1000, 10, std::nullopt},
      {std::nan(""), 10, std::nullopt},
  };
  for (const auto& p : points) EXPECT_EQ(layout.tile_at(p.x, p.y), p.photo) << p.x << "," << p.y;
}

TEST(JustifiedLayout, NearestPhotoInTheRowAboveOrBelow) {
  JustifiedLayout layout;
  layout.rows = {{0, 3, 0, 10}, {3, 5, 10, 10}, {5, 6, 20, 10}};
  layout.tiles = {{0, 0, 33, 10}, {33, 0, 34, 10}, {67, 0, 33, 10},  // centres 16.5, 50, 83.5
                  {0, 10, 50, 10}, {50, 10, 50, 10},                  // centres 25, 75
                  {0, 20, 100, 10}};
  layout.height = 30;
  // Nearness is measured between centres. From photo 3 at 25, the centres above are 8.5 and 25
  // away, so it goes to photo 0. Index 6 is one past the last photo and must give no result.
  const struct {
    std::size_t from;
    bool upward;
    std::optional<std::size_t> to;
  } cases[] = {
      {1, false, 3},  // equally near 3 and 4: the left one
      {0, false, 3}, {2, false, 4}, {3, true, 0}, {4, true, 2}, {3, false, 5}, {4, false, 5},
      {5, true, 3},  // from a wide photo, equally near both
      {0, true, std::nullopt}, {5, false, std::nullopt}, {6, true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(layout.nearest_in_adjacent_row(c.from, c.upward), c.to) << c.from;
}

TEST(JustifiedLayout, RelayoutAroundKeepsTheVisibleRowsAndMovesThemByTheShift) {
  constexpr std::int32_t kWidth = 900, kTarget = 150, kGap = 4;
  const Aspects old_aspects = mixed_photos(80);
  const JustifiedLayout old = JustifiedLayout::compute(old_aspects, kWidth, kTarget, kGap, false);
  ASSERT_GE(old.rows.size(), 8u);
  // end_row is exclusive, so rows 3, 4 and 5 are kept and hold photos f up to but not including l.
  // The eight rows required above leave some on both sides.
  const std::size_t first_row = 3, end_row = 6;
  const std::size_t f = old.rows[first_row].start, l = old.rows[end_row - 1].end;

  const struct {
    const char* what;
    PhotoListChange change;
    Aspects inserted;
  } cases[] = {
      {"photos added at the top", {0, 0, 7}, mixed_photos(7)},
      {"photos removed above", {1, 4, 0}, {}},
      {"photos replaced just above", {f - 2, 2, 3}, ratios({0.5, 3, 1})},
      {"photos added at the end", {old_aspects.size(), 0, 9}, mixed_photos(9)},
      {"photos removed below", {l + 1, 3, 0}, {}},
  };
  for (const auto& c : cases) {
    Aspects aspects = old_aspects;
    // Erases before inserting at the same position, so the list matches what the change describes.
    aspects.erase(aspects.begin() + std::ptrdiff_t(c.change.position),
                  aspects.begin() + std::ptrdiff_t(c.change.position + c.change.removed));
    aspects.insert(aspects.begin() + std::ptrdiff_t(c.change.position), c.inserted.begin(), c.inserted.end());
    const auto patch = JustifiedLayout::relayout_around(old, first_row, end_row, aspects, c.change, kWidth, kTarget, kGap);
    ASSERT_TRUE(patch) << c.what;
    const JustifiedLayout& now = patch->layout;
    expect_well_formed(now, aspects.size(), kGap);
    const bool before = c.change.position < l;
    // A change above the kept rows renumbers their photos: seven added at the top move f to f + 7.
    // Changes below leave f alone.
    const std::size_t moved = before ? f - c.change.removed + c.change.added : f;
    // The kept rows keep their pixels, moved as a whole.
    const std::size_t new_first = before ? now.rows.size() - (old.rows.size() - first_row) : first_row;
    // new_first is counted from the end when the change lies above, because the rows up there may
    // have changed in number while the kept rows and those below have not.
    for (std::size_t r = 0; r < end_row - first_row; ++r) {
      const JustifiedRow& was = old.rows[first_row + r];
      const JustifiedRow& is = now.rows[new_first + r];
      EXPECT_EQ(is.start, was.start - f + moved) << c.what;
      EXPECT_EQ(is.y, was.y + patch->shift) << c.what;
      EXPECT_EQ(is.height, was.height) << c.what;
    }
    for (std::size_t i = f; i < l; ++i) {
      TileRect expected = old.tiles[i];
      expected.y += patch->shift;
      EXPECT_EQ(now.tiles[i - f + moved], expected) << c.what << " photo " << i;
    }
    if (before) {
      // The rows above are laid out afresh, their last row balanced against the kept ones.
      const Aspects prefix(aspects.begin(), aspects.begin() + std::ptrdiff_t(moved));
      const JustifiedLayout above = JustifiedLayout::compute(prefix, kWidth, kTarget, kGap, true);
      EXPECT_EQ(std::vector(now.rows.begin(), now.rows.begin() + std::ptrdiff_t(new_first)), above.rows) << c.what;
      EXPECT_EQ(now.rows[new_first].y, above.height + kGap) << c.what;
      // The rows below travel with the kept ones, so the total height changes by the same shift.
      EXPECT_EQ(now.height, old.height + patch->shift) << c.what;
    } else {
      EXPECT_EQ(patch->shift, 0) << c.what;
      // The tail starts at l, not at the change, so all rows under the kept ones are laid out
      // again, even those before the changed photo.
      const Aspects tail(aspects.begin() + std::ptrdiff_t(l), aspects.end());
      const JustifiedLayout below = JustifiedLayout::compute(tail, kWidth, kTarget, kGap, false);
      const std::int32_t y0 = old.rows[end_row - 1].y + old.rows[end_row - 1].height + kGap;
      EXPECT_EQ(now.height, y0 + below.height) << c.what;
      for (std::size_t i = 0; i < below.tiles.size(); ++i) {
        TileRect expected = below.tiles[i];
        expected.y += y0;
        EXPECT_EQ(now.tiles[l + i], expected) << c.what << " photo " << l + i;
      }
    }
  }
}

TEST(JustifiedLayout, RelayoutAroundRefusesChangesInsideTheKeptRowsAndRowsItDoesNotHave) {
  const Aspects aspects = mixed_photos(60);
  const JustifiedLayout old = JustifiedLayout::compute(aspects, 900, 150, 4, false);
  ASSERT_GE(old.rows.size(), 5u);
  const std::size_t f = old.rows[2].start, l = old.rows[3].end;
  // A removal may end right at f but not pass it: {f - 1, 2, 2} takes photo f as well and is
  // refused. Inserting at l - 1 would split the last kept row. The cases about rows carry changes
  // that add and remove nothing, so only the row range can cause the refusal.
  const struct {
    const char* what;
    std::size_t first_row, end_row;
    PhotoListChange change;
  } cases[] = {
      {"a change inside the kept rows", 2, 4, {f + 1, 1, 1}},
      {"a removal reaching into the kept rows", 2, 4, {f - 1, 2, 2}},
      {"a change beginning in the last kept row", 2, 4, {l - 1, 0, 1}},
      {"no such first row", old.rows.size(), old.rows.size() + 1, {0, 0, 0}},
      {"no kept rows", 0, 0, {aspects.size(), 0, 0}},
      {"no such last row", 2, old.rows.size() + 1, {0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(JustifiedLayout::relayout_around(old, c.first_row, c.end_row, aspects, c.change, 900, 150, 4))
        << c.what;
}

}  // namespace
}  // namespace tw
