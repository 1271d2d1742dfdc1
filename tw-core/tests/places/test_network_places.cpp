// One list of network places from saved shares, remembered places, present mounts and CIFS
// mounts: merged by share key and server, in order of first appearance.
#include <gtest/gtest.h>

#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/places/network_places.hpp"

namespace tw {
namespace {

std::string normal(const char* address) { return normalise_location(address).value_or("?"); }

TEST(NetworkPlaces, SourcesMergeIntoOnePlaceEach) {
  EXPECT_TRUE(network_places_model({}, {}, {}, {}).empty());

  // Saved and present under another case: one place with the saved address and label.
  auto merged = network_places_model({{"smb://nas/Media", "Films", false}}, {}, {{"smb://nas/media/", "media on nas", true}}, {});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], (NetworkPlaceRecord{normal("smb://nas/Media"), "Films", true, true, NetworkPlaceKind::Place}));

  // Two saved folders on one sftp server stay two; a remembered address there joins the first.
  auto server = network_places_model({{"sftp://host/a", "A", false}, {"sftp://host/b", "B", false}},
                                     {{"sftp://host/c", ""}}, {{"sftp://host/d", "d", true}}, {});
  ASSERT_EQ(server.size(), 2u);
  EXPECT_EQ(server[0].title, "A");
  EXPECT_TRUE(server[0].connected);
  EXPECT_FALSE(server[1].connected);

  // Kinds; an invalid port leaves the place out; non-network schemes are dropped.
  auto kinds = network_places_model({}, {{"smb://server", "S"}, {"smb://server/share", "Share"}, {"smb://nas:99999/x", "Bad"},
                                         {"file:///home", "Home"}}, {}, {});
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0].kind, NetworkPlaceKind::Server);
  EXPECT_EQ(kinds[1].kind, NetworkPlaceKind::Place);
}

TEST(NetworkPlaces, MappedDrivesAndTitles) {
  auto mapped = network_places_model({}, {}, {},
                                     {{"/mnt/nas", "", "cifs"}, {"/mnt/nfs", "", "nfs4"}, {"/mnt/ssh", "", "fuse.sshfs"},
                                      {"/mnt/my share", "Shared", "smb3"}, {"relative", "", "cifs"}});
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_EQ(mapped[0], (NetworkPlaceRecord{normal("file:///mnt/nas"), "nas", false, true, NetworkPlaceKind::MappedDrive}));
  EXPECT_EQ(mapped[1].address, normal("file:///mnt/my%20share"));
  EXPECT_EQ(mapped[1].title, "Shared");

  // Without a label: the last segment, else the host.
  auto titled = network_places_model({}, {{"sftp://files.example/srv/data/", ""}, {"ftp://ftp.example/", ""}}, {}, {});
  ASSERT_EQ(titled.size(), 2u);
  EXPECT_EQ(titled[0].title, "data");
  EXPECT_EQ(titled[1].title, "ftp.example");

  // A later candidate of another case renames a derived title, never an explicit one.
  auto renamed = network_places_model({}, {{"smb://nas/Media", ""}}, {{"smb://nas/media", "", true}}, {});
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].title, "Media");
  EXPECT_TRUE(renamed[0].connected);
  auto kept = network_places_model({}, {{"smb://nas/Media", ""}}, {{"smb://nas/media", "Mine", true}}, {});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].title, "Mine");
  EXPECT_EQ(smb_share_name("smb://nas/Media/x"), "Media");
  EXPECT_EQ(smb_share_name("sftp://nas/Media"), std::nullopt);
  EXPECT_EQ(address_last_segment(*parse_address("smb://nas/a%20b/")), "a b");
  EXPECT_EQ(address_last_segment(*parse_address("smb://nas")), "");
}

}  // namespace
}  // namespace tw
