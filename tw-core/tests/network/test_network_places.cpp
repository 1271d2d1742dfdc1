// The places kept while the program runs: which visits are remembered as servers, and the
// computers that discovery found, merged by key.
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
