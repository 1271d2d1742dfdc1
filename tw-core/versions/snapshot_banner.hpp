// What the window's banner says about the snapshot a pane shows: the snapshot's date, read from its
// name, or the name itself where it holds no date.
#pragma once

#include <optional>
#include <string>

#include "tw-core/versions/snapshot_date.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

struct SnapshotBannerText {
  std::string detail;   // "5 Mar 2024 · 10:30:00 UTC", the snapshot's name, or "Snapshot collection"
  std::string tooltip;  // where the date comes from, or why there is none
  friend bool operator==(const SnapshotBannerText&, const SnapshotBannerText&) = default;
};

[[nodiscard]] SnapshotBannerText snapshot_banner_text(const SnapshotLocation& location);

// "10:30", "10:30:05" or "10:30:05 UTC"; empty when the name holds no time.
[[nodiscard]] std::string snapshot_time_text(const SnapshotDate& date);
// Where a snapshot's date comes from, or why it has none.
[[nodiscard]] std::string snapshot_date_explanation(const std::optional<SnapshotDate>& date);

}  // namespace tw
