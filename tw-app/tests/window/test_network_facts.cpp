// A window's network facts: Quick access with its network marks, which saved shares are mounted,
// which volumes count as local, and the places with the mounts of the mount table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/window/network_facts.hpp"

namespace tw {
namespace {

TEST(NetworkFacts, QuickAccessKnowsWhatLiesOnTheNetwork) {
  SettingsData settings;
  settings.pins = {{"file:///home/ann", "Mine"},  // a known folder's address again
                   {"file:///mnt/nas/work", "Work"},
                   {"smb://nas/share", "Share"},
                   {"file:///mnt/nasty", "Nasty"}};
  const std::vector<KnownFolder> known = {{"Home", "file:///home/ann", 0}};
  const std::vector<NetworkMount> mounts = {{"/mnt/nas", "", "cifs"}};
  const auto quick = NetworkFacts::compose(settings, known, {}, mounts, {}).quick_access;
  EXPECT_EQ(quick, (std::vector<QuickAccessEntry>{{"Home", "file:///home/ann", false, 0},
                                                  {"Work", "file:///mnt/nas/work", true, 8},
                                                  {"Share", "smb://nas/share", true, 8},
                                                  {"Nasty", "file:///mnt/nasty", false, 8}}));
  // Without the mount the same pin is a local folder.
  EXPECT_FALSE(NetworkFacts::compose(settings, known, {}, {}, {}).quick_access[1].is_network);
}

TEST(NetworkFacts, SharesVolumesAndPlaces) {
  SettingsData settings;
  settings.shares = {{"smb://nas/media/films", "Films"}, {"smb://nas/mediaplus", "Plus"}};
  settings.preferences.show_drive_letters = false;
  const std::vector<FactsVolume> volumes = {
      {"media on nas", "smb://nas/media/", 1, 0},
      {"Stick", "file:///media/stick", 2, 0},
      {"Phone", std::nullopt, 3, 0},
      {"Mapped", "file:///mnt/a%20b", 4, 0},  // the mount table's SMB mount
      {"Portal", "sftp://host/", 5, 2},       // kind 2 is never taken for a network place
  };
  const std::vector<NetworkMount> mounts = {{"/mnt/a b", "", "cifs"}};
  const NetworkFacts facts = NetworkFacts::compose(settings, {}, volumes, mounts, {{"sftp://box/srv", ""}});
  EXPECT_EQ(facts.shares, (std::vector<ShareEntry>{{"smb://nas/media/films", "Films", true},
                                                   {"smb://nas/mediaplus", "Plus", false}}));
  std::vector<std::string> local;
  for (const FactsVolume& v : facts.local_volumes) local.push_back(v.name);
  EXPECT_EQ(local, (std::vector<std::string>{"Stick", "Phone", "Portal"}));
  EXPECT_EQ(facts.volume_roots.size(), 4u);
  EXPECT_EQ(facts.volume_roots.front(), (VolumeRoot{"smb://nas/media/", 1}));
  std::vector<std::string> places;
  for (const NetworkPlaceRecord& p : facts.places) places.push_back(p.address);
  EXPECT_NE(std::ranges::find(places, "file:///mnt/a%20b"), places.end());
  EXPECT_NE(std::ranges::find(places, "sftp://box/srv"), places.end());
  EXPECT_FALSE(facts.show_drive_letters);
}

}  // namespace
}  // namespace tw
