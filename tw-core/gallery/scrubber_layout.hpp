// The timeline scrubber's geometry: which mark lies at a scroll fraction, which marks begin a
// year, and where the year labels go on the track so that they never crowd each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tw {

struct ScrubberMark {
  std::optional<std::string> label;  // the month and year of the photos at that place
  bool has_date = false;
  std::int32_t year = 0;      // counts only with has_date
  std::uint32_t position = 0;  // thousandths of the scrollable range
};

// Same count, and each with the same position, label, and year (or both without a date).
[[nodiscard]] bool same_marks(std::span<const ScrubberMark> a, std::span<const ScrubberMark> b);

// The last mark at or before the fraction, or the first when the fraction lies before them all.
[[nodiscard]] std::optional<std::size_t> scrubber_mark_at(std::span<const ScrubberMark> marks, double fraction);

struct YearMark {
  double fraction = 0;
  std::int32_t year = 0;
};
// Every dated mark whose year differs from the one taken before it.
[[nodiscard]] std::vector<YearMark> year_marks(std::span<const ScrubberMark> marks);

// Labels keep this far apart.
inline constexpr int kYearLabelGap = 18;

struct YearLabelPlace {
  bool shown = false;
  double top = 0;
};
// The track runs from `track_top` for `track_height` pixels; `heights` are the labels' heights,
// one per year mark (only as many as both lists hold are placed).
[[nodiscard]] std::vector<YearLabelPlace> place_year_labels(int track_top, int track_height,
                                                            std::span<const int> heights,
                                                            std::span<const YearMark> years);

}  // namespace tw
