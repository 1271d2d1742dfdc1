// Names of pasted pictures.
#include <gtest/gtest.h>

#include "tw-core/clipboard/pasted_file.hpp"

namespace tw {
namespace {

TEST(PastedFile, PicturesAreNamedByTheirLocalTime) {
  GTimeZone* zone = g_time_zone_new_local();
  GDateTime* when = g_date_time_new(zone, 2025, 3, 7, 9, 5, 3);
  EXPECT_EQ(pasted_picture_name("png", when), "2025-03-07 09-05-03.png");
  EXPECT_EQ(pasted_picture_name("jpg", when), "2025-03-07 09-05-03.jpg");
  g_date_time_unref(when);
  g_time_zone_unref(zone);
  const std::string now = pasted_picture_name("png");
  EXPECT_EQ(now.size(), std::string("2025-03-07 09-05-03.png").size()) << now;
}

}  // namespace
}  // namespace tw
