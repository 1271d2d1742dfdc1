// What a found version's row in the versions panel says: its date, the heading of its age and
// the request that opens it in a tab.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

#include "tw-core/versions/lookup.hpp"
#include "tw-core/versions/snapshot_date.hpp"

namespace tw {

// "Today", "Last week", ... of a snapshot's date relative to the local date-time now; the
// date is taken as written, UTC dates included.
[[nodiscard]] std::string version_date_group(const std::optional<SnapshotDate>& date, GDateTime* now);

// The locale's day text of the date and its time of day, or "Date unavailable".
[[nodiscard]] std::string version_date_text(const std::optional<SnapshotDate>& date);

struct OpenVersionRequest {
  std::string version;   // the version's address
  std::string show;      // the snapshot's top folder, else the version itself
  std::string snapshot;  // its name
  friend bool operator==(const OpenVersionRequest&, const OpenVersionRequest&) = default;
};
[[nodiscard]] OpenVersionRequest version_open_request(const PreviousVersion& version);

}  // namespace tw
