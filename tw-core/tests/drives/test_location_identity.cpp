// Which file system holds a path: the mount table first, so that a share is never stat'ed, then
// the kernel's own answer for the path, and the layers of an overlay mount for its folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/drives/mount_facts.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class LocationIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tw-identity-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    struct statx sx{};
    ASSERT_EQ(statx(AT_FDCWD, root_.c_str(), 0, STATX_MNT_ID, &sx), 0);
    if ((sx.stx_mask & STATX_MNT_ID) == 0) GTEST_SKIP() << "the kernel reports no mount ids";
    mount_id_ = sx.stx_mnt_id;
  }
  void TearDown() override { fs::remove_all(root_); }

  static MountRecord mount(std::string point, std::string type, std::uint64_t id, std::string options = {}) {
    MountRecord m;
    m.root = "/";
    m.mount_point = std::move(point);
    m.fs_type = std::move(type);
    m.mount_id = id;
    m.super_options = std::move(options);
    return m;
  }
  static dev_t device_of(const fs::path& p, bool follow) {
    struct stat st{};
    EXPECT_EQ(follow ? stat(p.c_str(), &st) : lstat(p.c_str(), &st), 0) << p;
    return st.st_dev;
  }

  fs::path root_;
  std::uint64_t mount_id_ = 0;
};

// A share the table shows (on top of an automounter, too) answers without any stat: the path
// need not even exist there.
TEST_F(LocationIdentityTest, WhatTheTableShowsAsANetworkShareIsRemoteWithoutAStat) {
  const std::vector<MountRecord> mounts = {mount("/", "ext4", 1), mount((root_ / "net").string(), "autofs", 2),
                                           mount((root_ / "net").string(), "nfs", 3),
                                           mount((root_ / "ssh").string(), "fuse.sshfs", 4)};
  const LocationIdentity remote{std::nullopt, 0, true, false};
  for (const fs::path& p : {root_ / "net/share/missing", root_ / "net", root_ / "ssh/deep/file"})
    EXPECT_EQ(location_identity_in(&mounts, p.native(), true), remote) << p;
  EXPECT_EQ(location_identity_in(&mounts, (root_ / "missing").native(), true), std::nullopt);
}

TEST_F(LocationIdentityTest, LinksAreFollowedOnlyWhenAsked) {
  fs::create_symlink("/proc/self", root_ / "to-proc");
  const std::vector<MountRecord> mounts = {mount("/", "ext4", 1)};
  for (const std::vector<MountRecord>* table : {&mounts, static_cast<const std::vector<MountRecord>*>(nullptr)}) {
    const auto followed = location_identity_in(table, (root_ / "to-proc").native(), true);
    const auto link = location_identity_in(table, (root_ / "to-proc").native(), false);
    ASSERT_TRUE(followed && link);
    EXPECT_EQ(followed->device, device_of("/proc/self", true));
    EXPECT_EQ(link->device, device_of(root_, false));
    EXPECT_EQ(link->mount_id, mount_id_);
    EXPECT_FALSE(link->remote);
  }
}

// The folder's mount id names an overlay record: a folder the lower layers hold too may show
// their files, one made only in the upper layer does not, and a plain file never spans layers.
TEST_F(LocationIdentityTest, OverlayFoldersAreLayeredWhereALowerLayerHoldsThem) {
  for (const char* d : {"merged/usr/share", "merged/new", "merged/only-in-colon", "lower2/usr/share", "low:er/only-in-colon"})
    fs::create_directories(root_ / d);
  std::ofstream(root_ / "merged/usr/file") << "x";
  const std::string lower = "lowerdir=" + (root_ / "lower1").string() + ":" + (root_ / "lower2").string() + ":" +
                            (root_ / "low\\:er").string();
  const std::string merged = (root_ / "merged").string();
  const struct {
    const char* what;
    std::string options;
    fs::path path;
    bool layered;
  } cases[] = {
      {"in a lower layer", lower, root_ / "merged/usr/share", true},
      {"the merged root", lower, root_ / "merged", true},
      {"only in the upper layer", lower, root_ / "merged/new", false},
      {"a plain file", lower, root_ / "merged/usr/file", false},
      {"an escaped colon in a layer", lower, root_ / "merged/only-in-colon", true},
      {"a layer added one by one", "lowerdir+=" + (root_ / "lower2").string(), root_ / "merged/usr", true},
      {"redirected folders", lower + ",redirect_dir=on", root_ / "merged/usr/share", false},
      {"no lower layer named", "rw,upperdir=/x", root_ / "merged/new", true},
  };
  for (const auto& c : cases) {
    const std::vector<MountRecord> mounts = {mount("/", "ext4", mount_id_ + 1), mount(merged, "overlay", mount_id_, c.options)};
    const auto identity = location_identity_in(&mounts, c.path.native(), true);
    ASSERT_TRUE(identity) << c.what;
    EXPECT_EQ(identity->layered, c.layered) << c.what;
    EXPECT_FALSE(identity->remote) << c.what;
  }
}

// Without a table the file system's own magic number decides; a missing path is none.
TEST_F(LocationIdentityTest, WithoutATableTheFileSystemDecides) {
  const auto identity = location_identity_in(nullptr, root_.native(), true);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->device, device_of(root_, true));
  EXPECT_FALSE(identity->remote);
  EXPECT_FALSE(identity->layered);
  EXPECT_EQ(location_identity_in(nullptr, (root_ / "missing").native(), true), std::nullopt);
  EXPECT_EQ(location_identity_in(nullptr, std::string_view("/tmp\0x", 6), true), std::nullopt);
}

TEST_F(LocationIdentityTest, OnlyLocalFileAddressesOutsideTheExcludedFolder) {
  fs::create_directories(root_ / "runtime/gvfs");
  const std::string excluded = (root_ / "runtime").string();
  const struct {
    std::string uri;
    bool answered;
  } cases[] = {
      {"file://" + root_.string(), true},
      {"FILE://" + root_.string(), true},
      {"file://" + (root_ / "runtime-other").string(), true},  // a sibling with the same start
      {"file://" + (root_ / "runtime").string(), false},
      {"file://" + (root_ / "runtime/gvfs").string(), false},
      {"sftp://host" + root_.string(), false},
      {"smb://nas/share", false},
      {"file:relative", false},
  };
  fs::create_directories(root_ / "runtime-other");
  for (const auto& c : cases) EXPECT_EQ(dropped_uri_identity(c.uri, excluded, true).has_value(), c.answered) << c.uri;
}

}  // namespace
}  // namespace tw
