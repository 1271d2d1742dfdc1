/*
 * Checks which addresses count as the root of a volume, given a list of drive roots that may or
 * may not end in a slash.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/window_pages/volume_root.hpp"

namespace tw {
namespace {

TEST(VolumeRoot, TheFileSystemRootAndMountedDrivesWithOrWithoutTheirSlash) {
  // The empty root must match nothing: neither the empty address nor "/", which is what it would
  // become with a slash added. A single trailing slash is ignored on either side, but two are not.
  const std::vector<std::string> roots{"file:///media/me/STICK", "smb://server/share/", ""};
  struct Case {
    const char* address;
    bool root;
  } cases[] = {
      {"file:///", true},
      {"file://", false},
      {"file:///media/me/STICK", true},
      {"file:///media/me/STICK/", true},
      {"smb://server/share", true},
      {"smb://server/share/", true},
      {"file:///media/me/STICK/photos", false},
      {"file:///media/me", false},
      {"file:///media/me/STICK//", false},
      {"smb://server", false},
      {"", false},
      {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_volume_root(c.address, roots), c.root) << c.address;
  EXPECT_TRUE(is_volume_root("file:///", {})) << "the root without any drive listed";
}

}  // namespace
}  // namespace tw
