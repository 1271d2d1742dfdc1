// The navigation pane's Network tree: which servers appear, what an expanded server holds and in
// which order, and the art of each row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/network/network_tree.hpp"

namespace tw {
namespace {

NetworkPlaceRecord place(std::string address, std::string title, bool connected = true,
                         NetworkPlaceKind kind = NetworkPlaceKind::Place) {
  return {std::move(address), std::move(title), false, connected, kind};
}

std::vector<std::string> labels(const NetworkPaneServer& server) {
  std::vector<std::string> out;
  for (const auto& child : server.children) out.push_back(child.label);
  return out;
}

TEST(NetworkTree, ServersComeFromComputersThenFromPlaces) {
  const std::vector<NetworkComputer> computers = {{"Box", "smb://box/", "box", {}, true}};
  const std::vector<NetworkPlaceRecord> places = {
      place("smb://nas.local/Projects", "Projects"),
      place("smb://BOX/media", "media"),  // the discovered computer's
      place("sftp://ann@host:2222/srv/www", "www"),
      place("smb://nas.local/Other", "Other"),  // the same server again
      place("not an address", "x"),
  };
  const auto servers = build_network_pane_servers(computers, places, {}, {}, false);
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0], (NetworkPaneServer{"Box", "smb://box/", "box", {}, false}));
  EXPECT_EQ(servers[1], (NetworkPaneServer{"nas", "smb://nas.local/", "nas", {}, false}));
  EXPECT_EQ(servers[2], (NetworkPaneServer{"host", "sftp://ann@host:2222/", "host", {}, false}));
}

TEST(NetworkTree, AnExpandedServerListsItsSharesThenItsPlaces) {
  const std::vector<NetworkPlaceRecord> places = {
      place("smb://nas.local/Projects", "Projects (Z:)"),
      place("smb://nas.local/Archive", "Archive", false),
      place("smb://nas.local/", "nas", true, NetworkPlaceKind::Server),  // the server itself
  };
  const ServerShares shares = {{"nas",
                                {{"zeta", "smb://nas.local/zeta", false, false},
                                 {"link", "smb://nas.local/link", false, true},
                                 {"Alpha", "smb://nas.local/alpha", false, false},
                                 {"secret$", "smb://nas.local/secret$", true, false},
                                 {"projects", "smb://NAS.local/projects/", false, false}}}};
  for (const bool hidden : {false, true}) {
    const auto servers = build_network_pane_servers({}, places, {"nas"}, shares, hidden);
    ASSERT_EQ(servers.size(), 1u);
    ASSERT_TRUE(servers[0].expanded);
    std::vector<std::string> expected = {"Alpha", "projects", "zeta", "link", "Archive"};
    if (hidden) expected.insert(expected.begin() + 2, "secret$");
    EXPECT_EQ(labels(servers[0]), expected);
    // The listed share stands for the place at its address, with the place's art.
    const NetworkPaneChild& projects = servers[0].children[1];
    ASSERT_TRUE(projects.matching_place);
    EXPECT_EQ(projects.matching_place->title, "Projects (Z:)");
    EXPECT_EQ(projects.art, (NetworkArt{ConnectionState::Connected, kMappedDriveArt}));
    EXPECT_EQ(servers[0].children[hidden ? 4 : 3].art, (NetworkArt{ConnectionState::Connected, kServerArt}));
    EXPECT_EQ(servers[0].children.back().art, (NetworkArt{ConnectionState::Disconnected, kShareArt}));
  }
  // Collapsed, a server has no children, whatever was listed.
  EXPECT_TRUE(build_network_pane_servers({}, places, {}, shares, true)[0].children.empty());
}

TEST(NetworkTree, ArtAndLocationsCompare) {
  struct Art {
    bool share;
    const char* label;
    bool disconnected;
    NetworkArt art;
  };
  const std::vector<Art> arts = {
      {true, "Projects (Z:)", false, {ConnectionState::Connected, kMappedDriveArt}},
      {true, "Projects (z:)  ", true, {ConnectionState::Disconnected, kMappedDriveArt}},
      {true, "Projects (Z)", false, {ConnectionState::Connected, kShareArt}},
      {true, "Projects (1:)", false, {ConnectionState::Connected, kShareArt}},
      {false, "Projects (Z:)", false, {ConnectionState::Connected, kServerArt}},
  };
  for (const Art& a : arts) EXPECT_EQ(network_place_art(a.share, a.label, a.disconnected), a.art) << a.label;
  struct Same {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Same> pairs = {
      {"smb://NAS/Share/", "smb://nas/share", true},
      {"smb://nas/share", "sftp://nas/share", false},
      {"smb://nas:x/share/", "smb://nas:x/share", true},  // no key: one trailing "/" aside
      {"smb://nas:x/share//", "smb://nas:x/share", false},
  };
  for (const Same& p : pairs) EXPECT_EQ(same_network_location(p.a, p.b), p.same) << p.a << " " << p.b;
}

}  // namespace
}  // namespace tw
