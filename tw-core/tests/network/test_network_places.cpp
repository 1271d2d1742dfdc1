// The places kept while the program runs: which visits are remembered as servers, and the
// computers that discovery found, merged by key.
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
  };
  NetworkPlaces places;
  for (const auto& v : visits) {
    auto root = server_root_of_address(v.address);
    EXPECT_EQ(root && places.add_recent_server(*root), v.appended) << v.address;
  }
  EXPECT_EQ(places.recent_servers, (std::vector<std::string>{"smb://server/share", "smb://server/", "sftp://host/a",
                                                             "sftp://host:2222/b", "ftp://host/a"}));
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

}  // namespace
}  // namespace tw
