// Pasted pictures written as new files on real folders: numbered names, nothing replaced and
// nothing left behind, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tw-core/new_items/pasted_picture.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/new_items/templates.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class PastedPicture : public testing::ScratchTest {
 protected:
  std::string folder_uri() const { return "file://" + root_.string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root_)) out.push_back(entry.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  OperationContext context_;
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// Two pictures pasted in the same second: the second takes " (2)"; the first is untouched.
TEST_F(PastedPicture, ATakenNameGetsTheNextNumberAndNothingIsReplaced) {
  const std::vector<std::uint8_t> first{'o', 'n', 'e'}, second{'t', 'w', 'o'};
  const auto a = write_pasted_picture(context_, folder_uri(), "2026-03-14 09-26-53.png", first);
  const auto b = write_pasted_picture(context_, folder_uri(), "2026-03-14 09-26-53.png", second);
  ASSERT_TRUE(a.has_value()) << a.error().message();
  ASSERT_TRUE(b.has_value()) << b.error().message();
  EXPECT_EQ(*b, folder_uri() + "/2026-03-14%2009-26-53%20(2).png");
  EXPECT_EQ(names(), (std::vector<std::string>{"2026-03-14 09-26-53 (2).png", "2026-03-14 09-26-53.png"}))
      << "no staging file stays behind";
  EXPECT_EQ(read(root_ / "2026-03-14 09-26-53.png"), "one");
  EXPECT_EQ(read(root_ / "2026-03-14 09-26-53 (2).png"), "two");
}

// The staged write publishes under a name only when nothing holds it, not even a link that
// points nowhere, and leaves no staging file behind either way.
TEST_F(PastedPicture, AStagedFileNeverTakesAnOccupiedName) {
  std::ofstream(root_ / "taken.txt") << "mine";
  fs::create_symlink(root_ / "nowhere", root_ / "dangling.txt");
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  for (const char* name : {"taken.txt", "dangling.txt"}) {
    const auto staged = create_new_file_staged(GioNode::from_uri(folder_uri()), name, bytes, nullptr);
    ASSERT_FALSE(staged.has_value()) << name;
    EXPECT_EQ(staged.error().kind, FileOpError::Kind::Exists) << name;
    EXPECT_EQ(staged.error().message(), "An item with that name already exists. Nothing was overwritten.") << name;
  }
  const auto numbered = write_pasted_picture(context_, folder_uri(), "dangling.txt", bytes);
  ASSERT_TRUE(numbered.has_value()) << numbered.error().message();
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling (2).txt", "dangling.txt", "taken.txt"}));
  EXPECT_TRUE(fs::is_symlink(root_ / "dangling.txt"));
  EXPECT_EQ(read(root_ / "taken.txt"), "mine");
}

TEST_F(PastedPicture, RefusalsSayWhy) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  const auto server = write_pasted_picture(context_, "smb://nas/", "Picture.png", bytes);
  ASSERT_FALSE(server.has_value());
  EXPECT_EQ(server.error().message(), "Open a share before creating a file.");

  // Every numbered form of the name is taken.
  std::ofstream(root_ / "p.png") << "x";
  for (int n = 2; n <= kNewFileNameTries; ++n) std::ofstream(root_ / ("p (" + std::to_string(n) + ").png")) << "x";
  const auto full = write_pasted_picture(context_, folder_uri(), "p.png", bytes);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message(), "Too many files are called “p.png”. Rename some of them, then try again.");
  EXPECT_EQ(names().size(), static_cast<std::size_t>(kNewFileNameTries));
}

// A folder of a known snapshot collection is a previous version: the operation's write guard
// refuses the picture there (its sentence, nothing written), and nowhere else.
TEST_F(PastedPicture, APreviousVersionsFolderRefusesThePictureThroughTheWriteGuard) {
  fs::create_directories(root_ / "state");
  fs::create_directories(root_ / "shots" / "1");
  fs::create_directories(root_ / "live");
  VersionsService versions(root_ / "state");
  versions.remember_root("file://" + (root_ / "shots").string());
  OperationContext guarded;
  guarded.write_guard = tw::PreviousVersions::write_guard(&versions);
  const std::vector<std::uint8_t> bytes{'p', 'n', 'g'};

  for (const fs::path& folder : {root_ / "shots", root_ / "shots" / "1"}) {
    const auto refused = write_pasted_picture(guarded, "file://" + folder.string(), "Picture.png", bytes);
    ASSERT_FALSE(refused.has_value()) << folder;
    EXPECT_EQ(refused.error().message(),
              "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder first.")
        << folder;
  }
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root_ / "shots"), {}), 1) << "only the folder 1";

  const auto written = write_pasted_picture(guarded, "file://" + (root_ / "live").string(), "Picture.png", bytes);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(read(root_ / "live" / "Picture.png"), "png");
}

// Nothing is refused without need: empty content always fits; content larger than any free
// space is refused with the folder named, before anything is made.
TEST_F(PastedPicture, FreeSpaceIsCheckedBeforeTheFileIsMade) {
  const GioNode folder = GioNode::from_uri(folder_uri());
  EXPECT_TRUE(ensure_free_space(folder, 0, nullptr).has_value());
  const auto refused = ensure_free_space(folder, UINT64_MAX, nullptr);
  ASSERT_FALSE(refused.has_value());
  const std::string message = refused.error().message();
  // The folder is named by its name alone, not its path.
  EXPECT_TRUE(message.starts_with("Not enough free space on " + root_.filename().string() + ": ")) << message;
  EXPECT_NE(message.find(" needed, "), std::string::npos) << message;
  EXPECT_TRUE(names().empty());
  // A folder whose file system cannot be asked is never refused.
  EXPECT_TRUE(ensure_free_space(GioNode::from_uri(folder_uri() + "/missing"), UINT64_MAX, nullptr).has_value());
}

}  // namespace
}  // namespace tw
