// The scrubber's geometry: the mark under a fraction, the years the marks begin, and the year
// labels on tracks too short and long enough for them.
#include <gtest/gtest.h>

#include "tw-core/gallery/scrubber_layout.hpp"

namespace tw {
namespace {

ScrubberMark mark(std::uint32_t position, std::optional<std::int32_t> year, std::string label = {}) {
  return ScrubberMark{label.empty() ? std::nullopt : std::optional<std::string>(label), year.has_value(),
                      year.value_or(0), position};
}

TEST(ScrubberLayout, TheMarkUnderAFractionIsTheLastOneAtOrBeforeIt) {
  const std::vector<ScrubberMark> marks{mark(100, 2024, "July 2024"), mark(400, 2024, "March 2024"),
                                        mark(900, 2023, "May 2023")};
  struct Case {
    double fraction;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {{0.0, 0}, {0.0995, 0}, {0.1, 0}, {0.3995, 1}, {0.4, 1}, {0.8999, 2}, {1.0, 2}, {7.0, 2}};
  for (const Case& c : cases) EXPECT_EQ(scrubber_mark_at(marks, c.fraction), c.index) << c.fraction;
  EXPECT_FALSE(scrubber_mark_at({}, 0.5).has_value());
}

TEST(ScrubberLayout, YearsBeginWhereTheDatedMarksChangeYear) {
  const std::vector<ScrubberMark> marks{mark(0, std::nullopt), mark(100, 2024), mark(300, 2024),
                                        mark(500, std::nullopt), mark(600, 2023), mark(800, 2024)};
  const auto years = year_marks(marks);
  ASSERT_EQ(years.size(), 3u);
  EXPECT_EQ(years[0].year, 2024);
  EXPECT_DOUBLE_EQ(years[0].fraction, 0.1);
  EXPECT_EQ(years[1].year, 2023);
  EXPECT_EQ(years[2].year, 2024);
  EXPECT_EQ(year_marks(std::vector<ScrubberMark>{mark(0, 2020), mark(500, 2020)}).size(), 1u);
  EXPECT_TRUE(year_marks(std::vector<ScrubberMark>{mark(0, std::nullopt), mark(500, std::nullopt)}).empty());

  // Two marks differing only in the year of an undated mark are the same.
  std::vector<ScrubberMark> other = marks;
  other[0].year = 1999;
  EXPECT_TRUE(same_marks(marks, other));
  other[1].year = 1999;
  EXPECT_FALSE(same_marks(marks, other));
  other = marks;
  other[2].label = "x";
  EXPECT_FALSE(same_marks(marks, other));
}

TEST(ScrubberLayout, YearLabelsKeepApartAndInsideTheTrack) {
  struct Case {
    const char* name;
    int track_height;
    std::vector<double> fractions;
    std::vector<bool> shown;
    std::vector<double> tops;  // of every label, shown or not
  };
  // The track starts at 20; labels are 14 high.
  const Case cases[] = {
      {"one label", 200, {0.5}, {true}, {20 + 3 + 0.5 * (200 - 3 - 14)}},
      {"pushed apart and kept above the bottom", 200, {0.0, 0.0, 1.0, 1.0}, {true, true, true, true},
       {23, 41, 188, 206}},
      {"too many for the track: the first always, then only far enough below", 40, {0.0, 0.1, 0.5, 1.0},
       {true, false, false, true}, {23, 23 + 0.1 * 23, 23 + 0.5 * 23, 46}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<YearMark> years;
    for (double f : c.fractions) years.push_back({f, 2000});
    const std::vector<int> heights(years.size(), 14);
    const auto places = place_year_labels(20, c.track_height, heights, years);
    ASSERT_EQ(places.size(), c.shown.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].shown, c.shown[i]) << i;
      EXPECT_DOUBLE_EQ(places[i].top, c.tops[i]) << i;
    }
  }
  // Only as many labels as both lists hold.
  EXPECT_EQ(place_year_labels(0, 100, std::vector<int>{14}, std::vector<YearMark>{{0, 1}, {1, 2}}).size(), 1u);
}

}  // namespace
}  // namespace tw
