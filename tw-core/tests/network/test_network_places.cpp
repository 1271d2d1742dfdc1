// The places kept while the program runs: which visits are remembered as servers, the locations
// added and forgotten, how SMB places compare, and the computers that discovery found.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/network/network_places.hpp"

namespace tw {
namespace {

TEST(NetworkPlaces, VisitsAreRememberedOncePerServer) {
  struct Visit {
    const char* address;
    bool appended;
  };
  const std::vector<Visit> visits = {
      {"file:///home/ann", false},
      {"trash:///", false},
      {"not an address", false},
      {"smb://server/share/folder/sub", true},
      {"smb://server/share/other", false},
      {"smb://server", true},
      {"sftp://host/a", true},
      {"sftp://host/b", false},
      {"sftp://host:2222/b", true},
      {"ftp://host/a", true},
      // Neither a user name nor a password is remembered.
      {"sftp://ann:secret@box/srv", true},
      {"smb://ann:secret@nas/media/films", true},
  };
  NetworkPlaces places;
  for (const auto& v : visits) {
    auto root = server_root_of_address(v.address);
    EXPECT_EQ(root && places.add_recent_server(*root), v.appended) << v.address;
  }
  EXPECT_EQ(places.recent_servers, (std::vector<std::string>{"smb://server/share", "smb://server/", "sftp://host/a",
                                                             "sftp://host:2222/b", "ftp://host/a", "sftp://box/srv",
                                                             "smb://nas/media"}));
}

TEST(NetworkPlaces, SmbPlacesCompareByHostShareAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"smb://SERVER/Share/", "smb://server/share", true},
      {"smb://server:0/share", "smb://server/share", true},
      {"smb://server:445/share", "smb://server/share", true},
      {"smb://server:4450/share", "smb://server/share", false},
      {"smb://server/Stra%C3%9Fe", "smb://server/strasse", true},  // case-folded after decoding
      {"smb://server/share", "smb://server/shared", false},
      {"smb://server/share", "sftp://server/share", false},
      {"sftp://host/a/", "sftp://host/a", true},
      {"smb://server:x/share", "smb://server:x/share", true},  // no key: the texts decide
      {"smb://server:x/share", "smb://server/share", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_network_place(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_FALSE(smb_share_key("smb://server:x/share"));
  EXPECT_FALSE(smb_share_of("smb://server"));  // a server, not a share
  EXPECT_EQ(smb_share_of("smb://Server/Share/").value_or(SmbShareId{}), (SmbShareId{"server", "/share", 445}));
}

TEST(NetworkPlaces, LocationsAreReplacedInPlaceAndForgottenBelowAnAddress) {
  NetworkPlaces places;
  places.put_location({"smb://SERVER/Share/", "A"});
  places.put_location({"sftp://host/docs", "Docs"});
  places.put_location({"smb://server/share", "B"});
  EXPECT_EQ(places.locations, (std::vector<NetworkLocation>{{"smb://server/share", "B"}, {"sftp://host/docs", "Docs"}}));
  // Each addition is a visit too, remembered once per server.
  EXPECT_EQ(places.recent_servers, (std::vector<std::string>{"smb://SERVER/Share", "sftp://host/docs", "smb://server/share"}));
  EXPECT_EQ(places.known_locations().size(), 5u);
  EXPECT_EQ(places.known_locations()[2], (NetworkLocation{"smb://SERVER/Share", ""}));

  places.locations = {{"smb://server/share/sub", ""}, {"smb://SERVER/share", ""}, {"smb://server/shared", ""},
                      {"sftp://host/docs", ""}};
  EXPECT_TRUE(places.forget_location("smb://server/share"));
  EXPECT_EQ(places.locations, (std::vector<NetworkLocation>{{"smb://server/shared", ""}, {"sftp://host/docs", ""}}));
  EXPECT_FALSE(places.forget_location("smb://other/share"));

  places.remove_host("server");
  EXPECT_EQ(places.locations, (std::vector<NetworkLocation>{{"sftp://host/docs", ""}}));
  EXPECT_EQ(places.recent_servers, (std::vector<std::string>{"sftp://host/docs"}));
}

TEST(NetworkPlaces, OnlySmbFileSystemsAreNetworkMounts) {
  std::vector<MountRecord> table(4);
  table[0].mount_point = "/";
  table[0].fs_type = "ext4";
  table[1].mount_point = "/mnt/nfs";
  table[1].fs_type = "nfs4";
  table[2].mount_point = "/mnt/a b";
  table[2].fs_type = "cifs";
  table[2].source = "//nas/a";
  table[3].mount_point = "/mnt/c";
  table[3].fs_type = "smb3";
  EXPECT_EQ(network_mounts_of(table), (std::vector<NetworkMount>{{"/mnt/a b", "", "cifs"}, {"/mnt/c", "", "smb3"}}));
  EXPECT_TRUE(network_mounts_of({table[0], table[1]}).empty());
  EXPECT_EQ((NetworkMount{"/mnt//c", "", "cifs"}), (NetworkMount{"/mnt/c", "", "cifs"}));  // compared as paths
}

TEST(NetworkPlaces, ComputersMergeByKeyAndAreFoundByServerAddress) {
  std::vector<NetworkComputer> cache;
  EXPECT_FALSE(merge_computers(cache, {}));
  NetworkComputer nas{"NAS", "smb://nas/", "nas", {}, true};
  NetworkComputer box{"box", "smb://box/", "box", {{"sftp://box", "box", "box", "box"}}, false};
  EXPECT_TRUE(merge_computers(cache, {nas, box}));
  EXPECT_FALSE(merge_computers(cache, {box}));
  NetworkComputer box_again = box;
  box_again.services.front().label = "Box";  // a change deep in a service counts
  EXPECT_TRUE(merge_computers(cache, {box_again}));
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[1], box_again);

  EXPECT_EQ(computer_for_address(cache, "smb://NAS.local/").value_or(NetworkComputer{}).title, "NAS");
  EXPECT_FALSE(computer_for_address(cache, "smb://nas/share"));  // a share, not the server
  EXPECT_FALSE(computer_for_address(cache, "sftp://box/"));
  EXPECT_FALSE(computer_for_address(cache, "smb://other/"));
}

TEST(NetworkPlaces, DriveLettersFitTheSidebarLabel) {
  const std::string long_label = std::string(114, 'a') + "   bbbbb";  // 122 characters
  const std::string wide(119, 'e');
  std::string accented;
  for (int i = 0; i < 118; ++i) accented += "\u00e9";
  struct Case {
    std::string label;
    std::optional<std::string> letter;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Projects", std::nullopt, "Projects"},
      {"Projects", "Z:", "Projects (Z:)"},
      // 115 characters stay; the spaces at the cut go.
      {long_label, "Z:", std::string(114, 'a') + " (Z:)"},
      {wide, "Y:", std::string(115, 'e') + " (Y:)"},
      // Characters, not bytes: two-byte letters are cut whole.
      {accented, "Z:", accented.substr(0, 115 * 2) + " (Z:)"},
  };
  for (const Case& c : cases) {
    const std::string got = label_with_drive_letter(c.label, c.letter);
    EXPECT_EQ(got, c.expected) << c.label;
    EXPECT_LE(g_utf8_strlen(got.c_str(), -1), 120);
  }
}

}  // namespace
}  // namespace tw
