/*
 * Checks how paths below a GVfs FUSE folder are turned back into network addresses. Two mappers
 * get the same path and folder: fuse_path_to_uri gives an optional address,
 * dialog_fuse_path_to_uri a kind with an address, and one table holds both answers because they
 * differ. The fixture works in a temporary folder that it passes in, while the GvfsFusePath tests
 * go through gvfs_fuse_folder(), which they create if missing and leave in place.
 */
#include "tw-core/network/fuse_paths.hpp"

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tw {
namespace {

namespace fs = std::filesystem;

// A FUSE folder of the test's own, so that the owner and link checks see a real folder.
class FuseMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process get the same name, so each depends on TearDown having emptied it.
    root_ = fs::temp_directory_path() / ("tw-fuse-" + std::to_string(getpid()));
    fs::create_directories(root_ / "gvfs");
    fuse_ = (root_ / "gvfs").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::string fuse_;
};

TEST_F(FuseMounts, MapsMountNamesBackToTheirLocations) {
  struct Case {
    std::string below;  // the path below the FUSE folder
    std::optional<std::string> general;
    FuseMapping dialog;
  };
  using K = FuseMapping::Kind;
  const FuseMapping refused{K::Refused, {}};
  // SMB port 445 is dropped from the general address and kept in the dialog's, while 4450 stays in
  // both. The user of an sftp mount is the reverse: ann@ is in the general address and absent from
  // the dialog's. A port on mtp is ignored by the first mapper and refused by the second.
  const std::vector<Case> cases = {
      {"smb-share:server=nas,share=media/Films/a b.mkv", "smb://nas/media/Films/a%20b.mkv",
       {K::Uri, "smb://nas/media/Films/a%20b.mkv"}},
      {"smb-share:port=445,server=nas,share=media/x", "smb://nas/media/x", {K::Uri, "smb://nas:445/media/x"}},
      {"smb-share:port=4450,server=nas,share=media/x", "smb://nas:4450/media/x", {K::Uri, "smb://nas:4450/media/x"}},
      {"smb-share:server=nas/x", std::nullopt, {K::Uri, "smb://nas/x"}},
      {"dav:host=h,prefix=%2Fremote%2Fdav,ssl=true/f", "davs://h/remote/dav/f", {K::Uri, "davs://h/remote/dav/f"}},
      {"dav:host=h,ssl=TRUE/f", "dav://h/f", {K::Uri, "dav://h/f"}},
      {"sftp:host=%3A%3A1,user=ann/f", "sftp://ann@[::1]/f", {K::Uri, "sftp://[::1]/f"}},
      {"sftp:host=h,user=a%20nn/f", std::nullopt, {K::Uri, "sftp://h/f"}},
      {"sftp:host=h,port=22x/f", std::nullopt, {K::Uri, "sftp://h:22x/f"}},
      {"mtp:host=phone,port=9/f", "mtp://phone/f", refused},
      {"afc:host=pad,port=3/f", "afc://pad:3/f", refused},
      {"davs:host=h/f", std::nullopt, {K::Uri, "davs://h/f"}},
      {"ftp:host=h,volume=v/f", "ftp://h/f", {K::Uri, "ftp://h/v/f"}},
      {"sftp:host=h/bad\xff", std::nullopt, refused},
      {"sftp:host=/f", std::nullopt, refused},
      {"nocolon/f", std::nullopt, refused},
      {"", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // An empty entry asks about the FUSE folder itself, with no slash after it.
    const std::string path = fuse_ + (c.below.empty() ? "" : "/" + c.below);
    EXPECT_EQ(fuse_path_to_uri(path, fuse_), c.general) << c.below;
    EXPECT_EQ(dialog_fuse_path_to_uri(path, fuse_), c.dialog) << c.below;
  }
  EXPECT_EQ(dialog_fuse_path_to_uri("/elsewhere/x", fuse_), FuseMapping{});
}

TEST_F(FuseMounts, TrustsOnlyARealFolderOfTheUsersOwn) {
  const std::string below = "/smb-share:server=nas,share=media/x";
  // Moving the real folder aside frees its name for the link, so the path text stays the same and
  // just the kind of the last folder changes.
  fs::rename(fuse_, root_ / "real");
  fs::create_directory_symlink(root_ / "real", fuse_);
  EXPECT_EQ(fuse_path_to_uri(fuse_ + below, fuse_), std::nullopt) << "a linked FUSE folder";
  EXPECT_EQ(dialog_fuse_path_to_uri(fuse_ + below, fuse_).kind, FuseMapping::Kind::Uri);
  // The skip stands after the link checks, so those still run as root.
  if (getuid() == 0) GTEST_SKIP() << "root owns every folder it makes here";
  EXPECT_EQ(fuse_path_to_uri("/tmp" + below, "/tmp"), std::nullopt) << "a FUSE folder of another user";
}

TEST(GvfsFusePath, LeavesEverythingButTheFuseFolderAlone) {
  fs::create_directories(gvfs_fuse_folder());
  const std::string inside = "file://" + gvfs_fuse_folder() + "/smb-share:server=nas,share=media/x";
  EXPECT_EQ(network_location_of_fuse_path(inside), "smb://nas/media/x");
  EXPECT_EQ(network_location_of_fuse_path("FILE://" + gvfs_fuse_folder() + "/smb-share:server=nas,share=media/x"),
            "FILE://" + gvfs_fuse_folder() + "/smb-share:server=nas,share=media/x");
  EXPECT_EQ(network_location_of_fuse_path("smb://server/share"), "smb://server/share");
}

TEST(GvfsFusePath, NormalisesListsAndStopsAtTheFirstRefusal) {
  fs::create_directories(gvfs_fuse_folder());
  auto mapped = normalise_locations({"/tmp", gvfs_fuse_folder() + "/smb-share:server=nas,share=media/x"});
  ASSERT_TRUE(mapped) << mapped.error();
  EXPECT_EQ(*mapped, (std::vector<std::string>{"file:///tmp", "smb://nas/media/x"}));
  auto refused = normalise_locations({"/tmp", "smb://"});
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
}

}  // namespace
}  // namespace tw
