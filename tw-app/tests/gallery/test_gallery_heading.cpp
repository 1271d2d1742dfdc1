// The months the gallery's heading names.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/gallery/gallery_view.hpp"

namespace tw {
namespace {

// Noon on the 15th, so that no time zone moves the month.
std::int64_t mid_month(int year, int month) {
  GDateTime* at = g_date_time_new_local(year, month, 15, 12, 0, 0);
  const std::int64_t seconds = g_date_time_to_unix(at);
  g_date_time_unref(at);
  return seconds;
}

TEST(GalleryHeading, NamesTheMonthsOfTheFirstAndLastPhotoOnScreen) {
  EXPECT_EQ(month_label(mid_month(2024, 7)), "July 2024");
  EXPECT_EQ(month_label(std::nullopt), std::nullopt);
  const struct {
    std::optional<std::int64_t> first, last;
    std::string heading;
  } cases[] = {
      {mid_month(2024, 7), mid_month(2024, 7), "July 2024"},
      {mid_month(2024, 7), mid_month(2024, 3), "July 2024 \u2013 March 2024"},
      {std::nullopt, mid_month(2024, 3), "March 2024"},
      {mid_month(2023, 12), std::nullopt, "December 2023"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gallery_heading_text(month_label(c.first), month_label(c.last)), c.heading) << c.heading;
}

}  // namespace
}  // namespace tw
