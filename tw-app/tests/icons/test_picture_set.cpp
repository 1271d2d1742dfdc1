#include "tw-app/icons/picture_set.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

PictureNameTables light_only() {
  return {{"contrast-standard/theme-light", {{"addressbar.home", "/set/home.png"}}}};
}

TEST(PictureSet, KeysFollowTheCurrentVariantInAnyCase) {
  EXPECT_EQ(picture_path_for_key("addressbar.home"), std::nullopt) << "no set loaded";
  const PictureFolderChange change = set_picture_folder("/set");
  ASSERT_TRUE(change.changed);
  set_picture_name_tables(change.generation - 1, light_only());
  EXPECT_EQ(picture_path_for_key("addressbar.home"), std::nullopt) << "tables of an older folder are dropped";
  set_picture_name_tables(change.generation, light_only());
  set_picture_variant(0);
  EXPECT_EQ(picture_path_for_key("AddressBar.Home"), std::optional<std::string>("/set/home.png"));
  set_picture_variant(1);
  EXPECT_EQ(picture_path_for_key("addressbar.home"), std::nullopt) << "the light table is not tried";
  set_picture_variant(0);
  set_picture_folder(std::nullopt);
}

TEST(PictureSet, OnlyAnotherFolderEmptiesTheCacheAndRaisesTheGeneration) {
  int refreshes = 0;
  add_picture_refresh([&] { return ++refreshes < 100; });
  const PictureFolderChange first = set_picture_folder("/pictures/set");
  ASSERT_TRUE(first.changed);
  EXPECT_EQ(cache_picture("/pictures/set/a.png", make_picture_bytes(g_bytes_new("png", 3))), std::nullopt);
  EXPECT_EQ(cache_picture("/pictures/set/bad.png", {}), std::nullopt);

  const PictureFolderChange again = set_picture_folder("/pictures/set/");
  EXPECT_FALSE(again.changed);
  EXPECT_EQ(again.generation, first.generation);
  std::optional<PictureBytes> good = cached_picture("/pictures/set/a.png");
  ASSERT_TRUE(good.has_value());
  ASSERT_TRUE(*good);
  EXPECT_EQ(g_bytes_get_size(good->get()), 3U);
  std::optional<PictureBytes> bad = cached_picture("/pictures/set/bad.png");
  ASSERT_TRUE(bad.has_value()) << "an unusable file is remembered";
  EXPECT_FALSE(*bad);
  std::optional<PictureBytes> replaced = cache_picture("/pictures/set/bad.png", make_picture_bytes(g_bytes_new("x", 1)));
  ASSERT_TRUE(replaced.has_value());
  EXPECT_FALSE(*replaced);

  const int before = refreshes;
  const PictureFolderChange other = set_picture_folder("/pictures/other");
  EXPECT_TRUE(other.changed);
  EXPECT_EQ(other.generation, first.generation + 1);
  EXPECT_EQ(cached_picture("/pictures/set/a.png"), std::nullopt);
  EXPECT_EQ(refreshes, before + 1);
  EXPECT_TRUE(set_picture_folder(std::nullopt).changed);
  EXPECT_EQ(cached_picture("/pictures/set/bad.png"), std::nullopt);
}

}  // namespace
}  // namespace tw
