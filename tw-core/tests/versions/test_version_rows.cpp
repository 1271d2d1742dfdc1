// The heading of a version's age and the texts of its row.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "tw-core/versions/version_rows.hpp"

namespace tw {
namespace {

// Time and zone keep their defaults, so the tests that need them set them afterwards.
SnapshotDate day(int year, int month, int d) {
  SnapshotDate date;
  date.year = static_cast<std::uint16_t>(year);
  date.month = static_cast<std::uint8_t>(month);
  date.day = static_cast<std::uint8_t>(d);
  return date;
}

// The headings overlap, and the nearer one wins. Seen on Sunday 10 March 2024, the week began on
// Monday 4 March and the last one on 26 February, so 1 March is "Last week" although it is in the
// same month, and 25 February falls to "Last month". Weeks and months reach across New Year: on 2
// January 2025, 31 December is "Earlier this week" and 15 December "Last month".
TEST(VersionDateGroups, CountDaysAndWeeksFromMonday) {
  const struct {
    int now[3];
    int date[3];
    const char* heading;
  } cases[] = {
      // Sunday 10 March 2024.
      {{2024, 3, 10}, {2024, 3, 11}, "Later"},
      {{2024, 3, 10}, {2024, 3, 10}, "Today"},
      {{2024, 3, 10}, {2024, 3, 9}, "Yesterday"},
      {{2024, 3, 10}, {2024, 3, 8}, "Earlier this week"},
      {{2024, 3, 10}, {2024, 3, 4}, "Earlier this week"},
      {{2024, 3, 10}, {2024, 3, 3}, "Last week"},
      {{2024, 3, 10}, {2024, 3, 1}, "Last week"},
      {{2024, 3, 10}, {2024, 2, 26}, "Last week"},
      {{2024, 3, 10}, {2024, 2, 25}, "Last month"},
      {{2024, 3, 10}, {2024, 1, 31}, "Earlier this year"},
      {{2024, 3, 10}, {2023, 12, 31}, "A long time ago"},
      // Thursday 2 January 2025.
      {{2025, 1, 2}, {2024, 12, 31}, "Earlier this week"},
      {{2025, 1, 2}, {2024, 12, 30}, "Earlier this week"},
      {{2025, 1, 2}, {2024, 12, 15}, "Last month"},
      {{2025, 1, 2}, {2024, 11, 15}, "A long time ago"},
      // Monday 11 March 2024: no "Earlier this week".
      {{2024, 3, 11}, {2024, 3, 9}, "Last week"},
      // Wednesday 20 March 2024.
      {{2024, 3, 20}, {2024, 3, 5}, "Earlier this month"},
  };
  for (const auto& c : cases) {
    // The moment is mid-afternoon local time, while the dates carry no time: days are counted by
    // calendar date and not by spans of 24 hours.
    GDateTime* now = g_date_time_new_local(c.now[0], c.now[1], c.now[2], 15, 0, 0);
    EXPECT_EQ(version_date_group(day(c.date[0], c.date[1], c.date[2]), now), c.heading)
        << c.date[0] << "-" << c.date[1] << "-" << c.date[2] << " seen on " << c.now[0] << "-" << c.now[1] << "-"
        << c.now[2];
    g_date_time_unref(now);
  }
  // Without a date the heading does not depend on the current time, so the real clock will do.
  GDateTime* now = g_date_time_new_now_local();
  EXPECT_EQ(version_date_group(std::nullopt, now), "Date unavailable");
  g_date_time_unref(now);
}

TEST(VersionRowTexts, DatesAndOpenRequests) {
  EXPECT_EQ(version_date_text(std::nullopt), "Date unavailable");
  SnapshotDate token = day(2024, 3, 7);
  token.time = SnapshotDate::Time::HoursMinutesSeconds;
  token.hour = 10, token.minute = 30, token.second = 5;
  token.zone = SnapshotDate::Zone::Utc;
  const std::string text = version_date_text(token);
  // This and the next check together require some date text before the time without fixing how the
  // date is written.
  EXPECT_TRUE(text.ends_with(" 10:30:05 UTC")) << text;
  EXPECT_NE(text, " 10:30:05 UTC");

  PreviousVersion in_tab{{}, std::nullopt, "h1", "file:///d/.snapshot/h1", "file:///d/.snapshot"};
  in_tab.entry.uri = "file:///d/.snapshot/h1/a";
  EXPECT_EQ(version_open_request(in_tab),
            (OpenVersionRequest{"file:///d/.snapshot/h1/a", "file:///d/.snapshot/h1", "h1"}));
  // With no address to browse, the request must show the version's own address.
  in_tab.browse_address.clear();
  EXPECT_EQ(version_open_request(in_tab).show, "file:///d/.snapshot/h1/a");
}

}  // namespace
}  // namespace tw
