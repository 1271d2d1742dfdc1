// What the window's banner says about the snapshot a pane shows: the snapshot's date, read from its
// name, or the name itself where it holds no date.
#pragma once

#include <string>

#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

struct SnapshotBannerText {
  std::string detail;   // "5 Mar 2024 · 10:30:00 UTC", the snapshot's name, or "Snapshot collection"
  std::string tooltip;  // where the date comes from, or why there is none
  friend bool operator==(const SnapshotBannerText&, const SnapshotBannerText&) = default;
};

[[nodiscard]] SnapshotBannerText snapshot_banner_text(const SnapshotLocation& location);

}  // namespace tw
