/*
 * Checks that view modes convert to words and back, and that zooming steps along a ladder from
 * details through compact to the icon sizes.
 */
#include "tw-app/folder_view/icon_size.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(ViewMode, WordsRoundTripAndNamedSizes) {
  int words = 0;
  for (std::string_view w : {"details", "compact", "tiles", "content"}) {
    ASSERT_TRUE(view_mode_from_word(w));
    EXPECT_EQ(view_word(*view_mode_from_word(w)), w);
    ++words;
  }
  for (const IconSize& size : kViewIconSizes) {
    auto mode = view_mode_from_word(size.word);
    ASSERT_TRUE(mode);
    EXPECT_EQ(view_word(*mode), size.word);
    ++words;
  }
  // Four plain modes and fourteen icon sizes; a size added to the table changes this count.
  EXPECT_EQ(words, 18);
  EXPECT_FALSE(view_mode_from_word("Details"));
  struct Case {
    std::uint8_t index, named;
  };
  // A tie goes to the smaller size: 7 is two away from both 5 and 9 and gives 5.
  for (Case c : {Case{0, 0}, Case{2, 0}, Case{3, 5}, Case{7, 5}, Case{8, 9}, Case{11, 9}, Case{12, 13}})
    EXPECT_EQ(nearest_named_size(c.index), c.named) << int(c.index);
}

TEST(ViewMode, ZoomLadderAndGallerySteps) {
  using K = ViewMode::Kind;
  EXPECT_EQ(zoom_step({K::Details}, 1), (ViewMode{K::Compact}));
  // Tiles are not on the ladder, so the first step reaches compact and the second the smallest
  // icons.
  EXPECT_EQ(zoom_step({K::Tiles}, 2), (ViewMode{K::Icons, 0})) << "tiles start at details";
  EXPECT_EQ(zoom_step({K::Icons, 13}, 5), (ViewMode{K::Icons, 13}));
  EXPECT_EQ(zoom_step({K::Compact}, -9), (ViewMode{K::Details}));
  EXPECT_EQ(gallery_zoom_step({K::Details}, 1), (ViewMode{K::Icons, 5}));
  EXPECT_EQ(gallery_zoom_step({K::Icons, 5}, 1), (ViewMode{K::Icons, 9}));
  EXPECT_EQ(gallery_zoom_step({K::Icons, 13}, 1), (ViewMode{K::Icons, 13}));
  EXPECT_EQ(gallery_row_height(9), 240);
}

}  // namespace
}  // namespace tw
