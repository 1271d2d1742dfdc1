// The side parts' width rules.
#include <gtest/gtest.h>

#include <optional>

#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/folder_pane/width_class.hpp"

namespace tw {
namespace {

// Each row fits workspace minus details minus 300, held between 140 and 560. 900 and 400 leave
// 200; 600 and 400 would give -100 and get 140; 2000 and 0 would give 1700 and get 560. 741 and
// 740 stand on either side of the point where the lower bound takes over.
TEST(SideParts, SidebarLeavesRoomBesideTheDetailsPane) {
  struct Case {
    int workspace, details, limit;
  };
  const Case cases[] = {{900, 400, 200}, {600, 400, 140}, {2000, 0, 560}, {741, 300, 141}, {740, 300, 140}};
  for (const Case& c : cases) EXPECT_EQ(sidebar_max_for(c.workspace, c.details), c.limit) << c.workspace << " " << c.details;
}

TEST(SideParts, DetailsPaneShowsWhenAskedInWideWindowsOnly) {
  using B = std::optional<bool>;
  // An unset value counts like false: one of the two must be true for the pane to show.
  EXPECT_FALSE(details_pane_wanted(B(false), B(false), 0));
  EXPECT_FALSE(details_pane_wanted(B(false), std::nullopt, 0));
  EXPECT_FALSE(details_pane_wanted(std::nullopt, B(false), 0));
  EXPECT_TRUE(details_pane_wanted(B(true), B(false), 2));
  EXPECT_TRUE(details_pane_wanted(B(false), B(true), 0));
  // The same request as the one granted at class 2 is refused at class 3. A higher class is a
  // narrower window, so by the widths below the pane is lost at 960 and still there at 961.
  EXPECT_FALSE(details_pane_wanted(B(true), B(false), 3));
  EXPECT_EQ(window_width_class(961), 2);
  EXPECT_EQ(window_width_class(960), 3);
  EXPECT_EQ(window_width_class(1191), 0);
  EXPECT_EQ(window_width_class(1190), 1);
  EXPECT_EQ(window_width_class(680), 4);
}

}  // namespace
}  // namespace tw
