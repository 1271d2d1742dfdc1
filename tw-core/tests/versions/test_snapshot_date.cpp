// Snapshot names to creation dates: the SMB token, dashed dates with their times, and the
// names that look like dates but are none.
#include <gtest/gtest.h>

#include <optional>

#include "tw-core/versions/snapshot_date.hpp"

namespace tw {
namespace {

using T = SnapshotDate::Time;
using Z = SnapshotDate::Zone;

SnapshotDate date(unsigned y, unsigned mo, unsigned d) {
  return {static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(mo),
          static_cast<std::uint8_t>(d)};
}
SnapshotDate at(SnapshotDate base, unsigned h, unsigned mi, std::optional<unsigned> s = {},
                Z zone = Z::Unstated) {
  base.time = s ? T::HoursMinutesSeconds : T::HoursMinutes;
  base.hour = static_cast<std::uint8_t>(h);
  base.minute = static_cast<std::uint8_t>(mi);
  base.second = static_cast<std::uint8_t>(s.value_or(0));
  base.zone = zone;
  return base;
}

TEST(SnapshotDates, FromNames) {
  const struct {
    const char* name;
    std::optional<SnapshotDate> date;
  } cases[] = {
      {"@GMT-2024.05.01-10.20.30", at(date(2024, 5, 1), 10, 20, 30, Z::Utc)},
      {"@GMT-2024.05.01-10.20.30.snap", at(date(2024, 5, 1), 10, 20, 30, Z::Utc)},
      {"@gmt-2024.05.01-10.20.30", std::nullopt},
      {"@GMT-2024.05.01-10.20.301", std::nullopt},
      {"@GMT-2024.02.30-10.20.30", std::nullopt},
      {"2024-05-01", date(2024, 5, 1)},
      {"2024-05-01_0830", at(date(2024, 5, 1), 8, 30)},
      {"2024-05-01T08:30:15Z", at(date(2024, 5, 1), 8, 30, 15)},
      {"2024-05-01 08-30", at(date(2024, 5, 1), 8, 30)},
      {"2024-05-01.daily", date(2024, 5, 1)},
      {"2024-05-011", std::nullopt},
      {"2024-05-01_083", date(2024, 5, 1)},  // half a time is no time
      {"daily.2023-12-31-2359", at(date(2023, 12, 31), 23, 59)},
      {"hourly_2024-02-29", date(2024, 2, 29)},
      {"backup-2023-02-29", std::nullopt},
      {"backup-2023-02-29-2024-01-01", std::nullopt},  // no later date is tried
      {"old-1999-02-29", std::nullopt},
      {"2000-02-29", date(2000, 2, 29)},
      {"2100-02-29", std::nullopt},
      {"1969-12-31", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"x12024-05-01", std::nullopt},
      {"2024-05-01 24:00", std::nullopt},
      {"2024-05-01 23:60", std::nullopt},
      {"2024-05-01 23:59:60", std::nullopt},
      {"x2024-05-011 y2024-06-02", date(2024, 6, 2)},  // a date glued to a digit is passed over
      {"snapshot", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_snapshot_date(c.name), c.date) << c.name;
}

}  // namespace
}  // namespace tw
