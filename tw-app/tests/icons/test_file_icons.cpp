// The user's file icon choices: which art they replace, suffix order, and picture choices.
#include "tw-app/icons/file_icons.hpp"

#include <gtest/gtest.h>

#include "tw-app/icons/art_image.hpp"

namespace tw {
namespace {

constexpr std::uint32_t file_art(FileArtKind kind) { return art_code(ArtKind::FileArt, std::uint8_t(kind)); }
constexpr std::uint32_t kCustom = art_code(ArtKind::ProgramIcon, 130);
constexpr std::uint32_t kOther = art_code(ArtKind::ProgramIcon, 56);

TEST(FileIcons, ChoicesReplaceTheArtOfTheirKindOrSuffix) {
  set_file_icon_overrides({{"folder", std::to_string(kCustom)},
                           {".gz", std::to_string(kOther)},
                           {".tar.gz", std::to_string(kCustom)},
                           {"code", std::to_string(kOther)},
                           {"image", "file:///home/u/pictures/photo.png"}});
  struct Case {
    const char* name;
    std::uint32_t art;
    std::uint32_t shown;
  } cases[] = {
      {"Projects", art_code(ArtKind::PlainFolder), kCustom},
      {"Downloads", art_code(ArtKind::KnownFolderArt, 1), kCustom},
      {"logs.gz", art_code(ArtKind::PlainFolder), kCustom},  // a folder ignores suffix keys
      {"a.tar.gz", file_art(FileArtKind::Archive), kOther},  // the first key in byte order
      {"A.TAR.GZ", file_art(FileArtKind::Archive), kOther},
      {"gz", file_art(FileArtKind::Document), file_art(FileArtKind::Document)},  // shorter than the key
      {"main.py", file_art(FileArtKind::Script), kOther},
      {"x.png", file_art(FileArtKind::Image), file_art(FileArtKind::Image)},  // a picture keeps the art
      {"notes.txt", file_art(FileArtKind::Text), file_art(FileArtKind::Text)},
      {"share", art_code(ArtKind::NetworkTile, 0, 2), art_code(ArtKind::NetworkTile, 0, 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_file_icon_override(c.name, c.art), c.shown) << c.name;

  Entry photo;
  photo.name = "x.png";
  EXPECT_EQ(item_file_icon_override(photo, file_art(FileArtKind::Image)),
            std::optional<FileIconOverride>(std::string("file:///home/u/pictures/photo.png")));
  photo.is_virtual = true;
  EXPECT_EQ(item_file_icon_override(photo, file_art(FileArtKind::Image)), std::nullopt);
  set_file_icon_overrides({});
}

TEST(FileIcons, TheGenerationRisesOnlyWhenTheChoicesChange) {
  set_file_icon_overrides({});
  const std::uint32_t start = file_icon_generation();
  set_file_icon_overrides({});
  EXPECT_EQ(file_icon_generation(), start);
  set_file_icon_overrides({{"zip", "7"}});
  EXPECT_EQ(file_icon_generation(), start + 1);
  EXPECT_EQ(apply_file_icon_override("a.zip", art_code(ArtKind::ZipFolder)), art_code(ArtKind::PlainFolder));
  set_file_icon_overrides({{"zip", "7"}});
  EXPECT_EQ(file_icon_generation(), start + 1);
  // Not a whole number below 2^24: a picture address, which leaves the art alone.
  set_file_icon_overrides({{"zip", "16777216"}});
  EXPECT_EQ(apply_file_icon_override("a.zip", art_code(ArtKind::ZipFolder)), art_code(ArtKind::ZipFolder));
  set_file_icon_overrides({});
}

// Known folders are compared as bytes with one trailing "/" dropped from each side.
TEST(ArtChoice, KnownFoldersAreFoundByTheirLocation) {
  set_known_folder_table({{"/home/u/Downloads/", StandardFolderKind::Download},
                          {"/home/u/Documents", StandardFolderKind::Documents},
                          {"/", StandardFolderKind::Desktop},
                          {"/home/u/Documents", StandardFolderKind::Pictures}});
  const struct {
    const char* location;
    std::optional<StandardFolderKind> kind;
  } cases[] = {
      {"/home/u/Downloads", StandardFolderKind::Download},
      {"/home/u/Downloads/", StandardFolderKind::Download},
      {"/home/u/Downloads//", std::nullopt},  // only one slash goes
      {"/home/u/downloads", std::nullopt},    // no case folding
      {"/home/u/Documents/", StandardFolderKind::Documents},  // the first pair wins
      {"", StandardFolderKind::Desktop},                      // the empty text matches "/"
      {"/", StandardFolderKind::Desktop},
      {"/home/u", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(known_folder_of(c.location), c.kind) << c.location;
  set_known_folder_table({});
  EXPECT_EQ(known_folder_of("/home/u/Downloads"), std::nullopt);
}

// A bare name: a zip folder by its ending in any case, else the kind of the name, and then the
// user's choice for it.
TEST(ArtChoice, ANameGetsTheArtOfItsKindAndTheUsersChoice) {
  set_file_icon_overrides({});
  EXPECT_EQ(art_for_name("Report.ZIP"), art_code(ArtKind::ZipFolder));
  EXPECT_EQ(art_for_name("notes.txt"), file_art(FileArtKind::Text));
  EXPECT_EQ(art_for_name("photo.png"), file_art(FileArtKind::Image));
  EXPECT_EQ(art_for_name("zip"), file_art(FileArtKind::Document));
  set_file_icon_overrides({{".txt", std::to_string(kCustom)}, {"zip", std::to_string(kOther)},
                           {"folder", std::to_string(kOther)}, {"image", "file:///home/u/p.png"}});
  EXPECT_EQ(art_for_name("notes.TXT"), kCustom);
  EXPECT_EQ(art_for_name("Report.zip"), kOther);
  EXPECT_EQ(art_for_name("photo.png"), file_art(FileArtKind::Image)) << "a picture choice keeps the art";
  set_file_icon_overrides({});
}

// A network place row: a drive letter in brackets at the very end makes a mapped drive, any
// other title a shared folder, and what is no network place a server.
TEST(ArtChoice, APlaceGetsItsNetworkTileByItsTitle) {
  const struct {
    bool network_place;
    const char* name;
    bool not_connected;
    std::uint8_t target, flags;
  } cases[] = {
      {true, "Projects (Z:)", false, 9, 0}, {true, "Projects (z:)", true, 9, 1},
      {true, "Music", true, 8, 1},          {true, "Projects (Z:) old", false, 8, 0},
      {true, "(Z:", false, 8, 0},           {true, "(1:)", false, 8, 0},
      {true, "(Z:)", false, 9, 0},          {false, "nas", false, 10, 0},
      {false, "Projects (Z:)", true, 10, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(place_art(c.network_place, c.name, c.not_connected), art_code(ArtKind::NetworkTile, c.flags, c.target))
        << c.name;
}

}  // namespace
}  // namespace tw
