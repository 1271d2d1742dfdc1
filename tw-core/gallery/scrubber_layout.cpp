/*
 * Relates scroll positions to timeline marks and places the year labels. Mark positions are
 * thousandths of the scroll range; year_marks turns them into fractions, and place_year_labels
 * turns those into pixels. Labels are first placed in proportion, then either thinned out or
 * pushed apart, depending on whether the track has room for all.
 */
#include "tw-core/gallery/scrubber_layout.hpp"

#include <algorithm>
#include <cmath>

#include "tw-core/gallery/justified_layout.hpp"

namespace tw {

bool same_marks(std::span<const ScrubberMark> a, std::span<const ScrubberMark> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].position != b[i].position || a[i].label != b[i].label || a[i].has_date != b[i].has_date) return false;
    if (a[i].has_date && a[i].year != b[i].year) return false;
  }
  return true;
}

std::optional<std::size_t> scrubber_mark_at(std::span<const ScrubberMark> marks, double fraction) {
  if (marks.empty()) return std::nullopt;
  // The fraction is brought to the marks' thousandths: with marks at 0, 200 and 400, 0.25 becomes
  // 250 and finds the mark at index 1.
  const std::int64_t k = round_to_i32(1000.0 * fraction);
  // Marks come in ascending position: the last one not after k.
  const auto after = std::ranges::upper_bound(marks, k, {}, [](const ScrubberMark& m) {
    return static_cast<std::int64_t>(m.position);
  });
  if (after == marks.begin()) return 0;
  return static_cast<std::size_t>(after - marks.begin() - 1);
}

std::vector<YearMark> year_marks(std::span<const ScrubberMark> marks) {
  std::vector<YearMark> years;
  for (const ScrubberMark& mark : marks) {
    if (!mark.has_date) continue;
    if (!years.empty() && years.back().year == mark.year) continue;
    years.push_back({mark.position / 1000.0, mark.year});
  }
  return years;
}

std::vector<YearLabelPlace> place_year_labels(int track_top, int track_height, std::span<const int> heights,
                                              std::span<const YearMark> years) {
  const std::size_t n = std::min(heights.size(), years.size());
  std::vector<YearLabelPlace> places(n);
  if (n == 0) return places;
  const double first = track_top + 3;
  const double bottom = track_top + track_height;
  int tallest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    tallest = std::max(tallest, heights[i]);
    // The label's own height and the 3 pixels above are taken off the range, so fraction 1 puts
    // the label's lower edge on the track's end.
    places[i].top = first + years[i].fraction * std::max(0, track_height - 3 - heights[i]);
  }
  const double lowest = bottom - tallest;
  // n labels need n - 1 gaps between the first and the lowest place: five need 72 pixels.
  if (n >= 2 && lowest - first < static_cast<double>(n - 1) * kYearLabelGap) {
    // Too many for the track: keep a label only well below the last one kept.
    std::optional<double> last;
    for (YearLabelPlace& place : places) {
      // With tops at 3, 12 and 25, the second is hidden and the third is shown, since it is
      // measured from 3 and not from the hidden label.
      place.shown = !last || place.top >= *last + kYearLabelGap;
      if (place.shown) last = place.top;
    }
    return places;
  }
  // Pushes labels down until each has its gap. The last may then lie too low, so it is pulled back
  // to the lowest place and the loop after it moves the others up in turn. The room tested above
  // keeps the first of several labels from rising over the top.
  for (std::size_t i = 0; i < n; ++i) {
    places[i].shown = true;
    places[i].top = std::max(places[i].top, first);
    if (i > 0) places[i].top = std::max(places[i].top, places[i - 1].top + kYearLabelGap);
  }
  places[n - 1].top = std::min(places[n - 1].top, lowest);
  for (std::size_t i = n - 1; i-- > 0;) places[i].top = std::min(places[i].top, places[i + 1].top - kYearLabelGap);
  return places;
}

}  // namespace tw
