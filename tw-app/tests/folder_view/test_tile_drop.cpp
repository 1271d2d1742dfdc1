/*
 * Checks that a drop on quick access yields a key only for the program's own drag whose text is
 * the tile prefix followed by an existing pin's address.
 */
#include "tw-app/folder_view/tile_drop.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tw {
namespace {

TEST(QuickAccessDrop, OnlyOwnDragsOfExistingPins) {
  const std::vector<std::string> pins{"file:///home/ann/Work", "smb://nas/share"};
  const std::string work = std::string(kQuickAccessTilePrefix) + "file:///home/ann/Work";
  // The key is the pin's address with the prefix cut off.
  EXPECT_EQ(quick_access_drop_key(true, work, pins), "file:///home/ann/Work");
  EXPECT_FALSE(quick_access_drop_key(false, work, pins)) << "another program's drag";
  EXPECT_FALSE(quick_access_drop_key(true, std::string(kQuickAccessTilePrefix) + "file:///etc", pins))
      << "an address that is no pin";
  EXPECT_FALSE(quick_access_drop_key(true, "file:///home/ann/Work", pins)) << "plain text";
}

}  // namespace
}  // namespace tw
