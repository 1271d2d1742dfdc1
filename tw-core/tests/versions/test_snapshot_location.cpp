// Where an address lies in a snapshot collection: by the built-in folder names, and by the
// user's collection folders when no name matches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-core/versions/snapshot_location.hpp"

namespace tw {
namespace {

using K = SnapshotLocation::Kind;

// A collection carries an empty name. Its address is compared exactly as the row spells it, so a
// trailing slash in the expected text matters.
SnapshotLocation collection(std::string address) {
  return {K::Collection, std::move(address), {}};
}
// The root runs down to the folder where the snapshot's content begins, and the name comes
// decoded. For ".snapshots/42/snapshot/etc" the root ends in "/42/snapshot" while the name is
// "42".
SnapshotLocation snapshot(std::string root, std::string name) {
  return {K::Snapshot, std::move(root), std::move(name)};
}

TEST(SnapshotLocations, ByMarkersAndKnownRoots) {
  const std::vector<std::string> roots = {"file:///backup", "file:///backup/daily/", "file:///zz"};
  const struct {
    const char* address;
    std::optional<SnapshotLocation> location;
  } cases[] = {
      {"file:///mnt/data/.snapshot", collection("file:///mnt/data/.snapshot")},
      {"file:///mnt/data/.snapshot/", collection("file:///mnt/data/.snapshot/")},
      {"file:///mnt/data/.snapshot/hourly.1/docs/a.txt",
       snapshot("file:///mnt/data/.snapshot/hourly.1", "hourly.1")},
      {"file:///srv/.snapshots/42/snapshot/etc",
       snapshot("file:///srv/.snapshots/42/snapshot", "42")},
      {"file:///srv/.snapshots/42", snapshot("file:///srv/.snapshots/42", "42")},
      {"smb://nas/share/%23snapshot/daily/x",
       snapshot("smb://nas/share/%23snapshot/daily", "daily")},
      {"smb://nas/share/%23snapshot/caf%C3%A9",
       snapshot("smb://nas/share/%23snapshot/caf%C3%A9", "café")},
      {"smb://nas/share/@GMT-2024.05.01-10.00.00/docs",
       snapshot("smb://nas/share/@GMT-2024.05.01-10.00.00", "@GMT-2024.05.01-10.00.00")},
      {"file:///pool/.zfs/snapshot", collection("file:///pool/.zfs/snapshot")},
      {"file:///pool/.zfs/snapshot/monday/x",
       snapshot("file:///pool/.zfs/snapshot/monday", "monday")},
      {"file:///pool/.ZFS/snapshot/x", std::nullopt},
      {"file:///data/.snapshot.old/x", std::nullopt},
      {"file:///data/snapshot/x", std::nullopt},
      {"file:///data/.snapshot/%FF/x", std::nullopt},  // an undecodable segment
      // The longer of two roots that both hold the address answers.
      {"file:///backup/daily/2024-01-01/x",
       snapshot("file:///backup/daily/2024-01-01", "2024-01-01")},
      {"file:///backup/weekly/x", snapshot("file:///backup/weekly", "weekly")},
      {"file:///backup/daily", collection("file:///backup/daily")},
      {"file:///backup//", collection("file:///backup")},
      {"file:///backupx/y", std::nullopt},
      {"file:///zz/%FF", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(snapshot_location(c.address, roots), c.location) << c.address;
}

TEST(SnapshotLocations, StrippingAPathPrefix) {
  const struct {
    const char* text;
    const char* prefix;
    std::optional<std::string_view> rest;
  } cases[] = {
      {"file:///a/b//c", "file:///a/b/", "c"},    {"file:///a/bc", "file:///a/b", std::nullopt},
      {"file:///a/b", "file:///a/b//", ""},       {"file:///a/b/", "file:///a/b", ""},
      {"file:///a", "file:///a/b", std::nullopt}, {"file:///a/b/c/d", "file:///a/b", "c/d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strip_path_prefix(c.text, c.prefix), c.rest) << c.text << " below " << c.prefix;
}

TEST(SnapshotLocations, MarkerOnly) {
  const struct {
    const char* address;
    bool marker;
  } cases[] = {
      {"file:///data/.snapshot/x", true},
      {"file:///data/%2Ezfs/snapshot/x", true},
      {"file:///data/.snapshot%FF/x", false},  // lossily decoded: no longer the marker
      {"file:///data/x", false},
  };
  // A missing result is replaced by the opposite of what the row expects, so an address that fails
  // to parse fails its row even where false is expected.
  for (const auto& c : cases)
    EXPECT_EQ(address_has_snapshot_marker(c.address).value_or(!c.marker), c.marker) << c.address;
  EXPECT_FALSE(
      address_has_snapshot_marker("smb://[nas/.snapshot").has_value());  // unclosed bracket
}

TEST(SnapshotLocations, AddressChecksOfThePredicate) {
  // With no user folders given, only a built-in marker can make the predicate true. The addresses
  // cover the admin scheme and escaped letters: %2E is a dot and %73 an "s", so the last one reads
  // ".zfs/snapshot".
  const std::vector<std::string> none;
  for (const char* address : {"admin:///mnt/.snapshot/a", "file:///data/%2Esnapshot/x",
                              "file:///data/%2Ezfs/%73napshot/x"})
    EXPECT_TRUE(is_snapshot_address(none, address)) << address;
}

}  // namespace
}  // namespace tw
