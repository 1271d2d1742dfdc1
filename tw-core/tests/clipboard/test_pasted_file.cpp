// Names of pasted pictures.
#include <gtest/gtest.h>

#include "tw-core/clipboard/pasted_file.hpp"

namespace tw {
namespace {

TEST(PastedFile, PicturesAreNamedByTheirLocalTime) {
  GTimeZone* zone = g_time_zone_new_local();
  GDateTime* when = g_date_time_new(zone, 2025, 3, 7, 9, 5, 3);
  EXPECT_EQ(pasted_picture_name("png", when), "2025-03-07 09-05-03.png");
  EXPECT_EQ(pasted_picture_name("jpg", when), "2025-03-07 09-05-03.jpg");
  g_date_time_unref(when);
  g_time_zone_unref(zone);
  const std::string now = pasted_picture_name("png");
  EXPECT_EQ(now.size(), std::string("2025-03-07 09-05-03.png").size()) << now;
}

// The folder that got the new item as it was given, then the item's folder as plain text: a
// folder given with its slash is told both ways.
TEST(PastedFile, ChangedLocationsKeepTheFolderAsGivenAndTheItemsFolder) {
  using Strings = std::vector<std::string>;
  const struct {
    const char* folder;
    const char* item;
    Strings expected;
  } cases[] = {
      {"file:///tmp/f", "file:///tmp/f/a.png", {"file:///tmp/f"}},
      {"file:///tmp/f/", "file:///tmp/f/a.png", {"file:///tmp/f/", "file:///tmp/f"}},
      {"file:///tmp/f", "file:///tmp/g/a.png", {"file:///tmp/f", "file:///tmp/g"}},
      {"smb://nas/share/", "smb://nas/share/a.png", {"smb://nas/share/", "smb://nas/share"}},
      // A root has no folder above it; one directly below a root names the root.
      {"file:///", "file:///", {"file:///"}},
      {"file:///", "file:///a.png", {"file:///"}},
  };
  for (const auto& c : cases) EXPECT_EQ(changed_locations(c.folder, c.item), c.expected) << c.folder << " " << c.item;
}

}  // namespace
}  // namespace tw
