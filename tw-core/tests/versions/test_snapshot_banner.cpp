// What the banner says for a snapshot: the date from its name in UTC, with the time and zone the
// name gives, or the name itself, or the collection.
#include <gtest/gtest.h>

#include "tw-core/versions/snapshot_banner.hpp"

namespace tw {
namespace {

constexpr const char* kUtc = "Date encoded in the @GMT snapshot name, shown in UTC.";
constexpr const char* kUnstated =
    "Date encoded in the snapshot name. Timezone was not supplied by the server; no conversion has been applied.";
constexpr const char* kUndated =
    "This snapshot has no recognized date in its name. Folder modification times do not establish snapshot creation "
    "time.";

TEST(SnapshotBanner, TextsForSnapshotsAndCollections) {
  using K = SnapshotLocation::Kind;
  const struct {
    SnapshotLocation location;
    SnapshotBannerText text;
  } cases[] = {
      {{K::Snapshot, "smb://nas/share/@GMT-2024.03.05-10.30.00", "@GMT-2024.03.05-10.30.00"},
       {"5 Mar 2024 · 10:30:00 UTC", kUtc}},
      {{K::Snapshot, "file:///.snapshots/2024-03-05", "2024-03-05"}, {"5 Mar 2024", kUnstated}},
      {{K::Snapshot, "file:///.snapshots/2024-12-31_2359", "2024-12-31_2359"}, {"31 Dec 2024 · 23:59", kUnstated}},
      {{K::Snapshot, "file:///.snapshots/2024-13-05", "2024-13-05"}, {"2024-13-05", kUndated}},
      {{K::Snapshot, "file:///.snapshots/42", "42"}, {"42", kUndated}},
      {{K::Collection, "file:///.snapshots", ""}, {"Snapshot collection", kUndated}},
  };
  for (const auto& c : cases) EXPECT_EQ(snapshot_banner_text(c.location), c.text) << c.location.name;
}

}  // namespace
}  // namespace tw
