// The creation date of a snapshot, read from its name: folder times inside a snapshot
// collection say nothing about when the snapshot was taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

struct SnapshotDate {
  enum class Time : std::uint8_t { None, HoursMinutes, HoursMinutesSeconds };
  enum class Zone : std::uint8_t { Unstated, Utc };

  std::uint16_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  Time time = Time::None;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  Zone zone = Zone::Unstated;

  friend bool operator==(const SnapshotDate&, const SnapshotDate&) = default;
};

// From an SMB "@GMT-YYYY.MM.DD-HH.MM.SS" token (UTC), or the first dashed date in the name
// with the time that follows it (zone unstated). None when no valid date is found.
[[nodiscard]] std::optional<SnapshotDate> parse_snapshot_date(std::string_view name);

}  // namespace tw
