// What a folder size scan found for one folder: the record a file item stores and shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tw {

enum class ScanOutcome : std::uint8_t {
  TimeLimit = 0,
  ScanLimit = 1,
  Excluded = 2,
  Scanning = 3,
  Complete = 4,
  ExcludedEntries = 5,
  Cancelled = 6,
  Running = Scanning,
};

struct ScanTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const ScanTime&, const ScanTime&) = default;
};

struct SizeMeasurement {
  std::uint64_t logical_bytes = 0;
  ScanOutcome outcome = ScanOutcome::Complete;
  std::optional<ScanTime> taken_at;
  std::uint64_t files = 0;  // regular files counted
  friend bool operator==(const SizeMeasurement&, const SizeMeasurement&) = default;
};

struct SizeScanFailure {
  std::string message;
  friend bool operator==(const SizeScanFailure&, const SizeScanFailure&) = default;
};

using FolderSizeResult = std::variant<SizeScanFailure, SizeMeasurement>;

}  // namespace tw
