// Solid-state drives from sysfs, found through the device of a path or the source of its mount.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/drives/drive_speed.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class DriveSpeed : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tw-speed-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
    sys_ = root_ / "sys";
    // A disk and its partition as sysfs links them: the partition has no queue of its own.
    flag("devices/sda/queue/rotational", "0\n");
    fs::create_directories(sys_ / "devices/sda/sda1");
    flag("devices/sdb/queue/rotational", "1\n");
    flag("devices/odd/queue/rotational", "maybe\n");
    fs::create_directories(sys_ / "dev/block");
    fs::create_symlink("../../devices/sda", sys_ / "dev/block/8:0");
    fs::create_symlink("../../devices/sda/sda1", sys_ / "dev/block/8:1");
    fs::create_symlink("../../devices/sdb", sys_ / "dev/block/8:16");
    fs::create_symlink("../../devices/odd", sys_ / "dev/block/9:0");
  }
  void TearDown() override { fs::remove_all(root_); }
  void flag(const std::string& at, const std::string& text) {
    fs::create_directories((sys_ / at).parent_path());
    std::ofstream(sys_ / at) << text;
  }
  fs::path root_, sys_;
};

TEST_F(DriveSpeed, TheKernelsWordForADevice) {
  const struct {
    std::uint32_t major, minor;
    RotationalState state;
  } cases[] = {{8, 0, RotationalState::Solid},       {8, 1, RotationalState::Solid},  // through its disk
               {8, 16, RotationalState::Rotational}, {9, 0, RotationalState::Unknown},
               {7, 0, RotationalState::Unknown}};
  for (const auto& c : cases)
    EXPECT_EQ(rotational_state(sys_.string(), c.major, c.minor), c.state) << c.major << ":" << c.minor;
}

// A file system on a virtual device (memory, a share, a btrfs subvolume) is judged by its mount:
// memory is solid, FUSE never is, and a device node as source stands for its drive.
TEST_F(DriveSpeed, AVirtualDeviceIsJudgedByItsMount) {
  // Shared memory is a virtual device wherever the tests run.
  char shm[] = "/dev/shm/tw-speed-XXXXXX";
  if (mkdtemp(shm) == nullptr) GTEST_SKIP() << "no /dev/shm here";
  const fs::path file = fs::path(shm) / "file";
  std::ofstream(file) << "x";
  struct stat status{};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  if (major(status.st_dev) != 0) {
    fs::remove_all(shm);
    GTEST_SKIP() << "shared memory is on a real block device here";
  }
  struct stat null{};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  // /dev/null stands in for a drive's node: its device number names a fixture folder.
  const std::string node = std::to_string(major(null.st_rdev)) + ":" + std::to_string(minor(null.st_rdev));
  fs::create_symlink("../../devices/sda", sys_ / "dev/block" / node);
  const auto mounts = [&](std::string type, std::string source) {
    MountRecord m;
    m.mount_point = "/";
    m.fs_type = std::move(type);
    m.source = std::move(source);
    m.major = major(status.st_dev);
    m.minor = minor(status.st_dev);
    return std::vector<MountRecord>{m};
  };
  const struct {
    const char* what;
    std::vector<MountRecord> table;
    bool solid;
  } cases[] = {
      {"memory", mounts("tmpfs", "tmpfs"), true},
      {"a btrfs subvolume of a solid drive", mounts("btrfs", "/dev/null"), true},
      {"FUSE", mounts("fuse.sshfs", "host:/x"), false},
      {"FUSE over a device node", mounts("fuseblk", "/dev/null"), false},
      {"a source that is no device", mounts("overlay", "overlay"), false},
      {"a short source", mounts("btrfs", "/dev"), false},
      {"no mount at all", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_solid_state(c.table, file.string(), sys_.string()), c.solid) << c.what;
  EXPECT_FALSE(is_solid_state(mounts("tmpfs", "tmpfs"), (fs::path(shm) / "missing").string(), sys_.string()));
  fs::remove_all(shm);
}

// A file system on a block device is asked about that device, unless a FUSE driver serves it.
TEST_F(DriveSpeed, ARealBlockDeviceIsAskedDirectly) {
  const fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  struct stat status{};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  if (major(status.st_dev) == 0) GTEST_SKIP() << "the temporary folder is on a virtual device here";
  const fs::path own = sys_ / "dev/block" / (std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev)));
  MountRecord mount;
  mount.mount_point = "/";
  mount.major = major(status.st_dev);
  mount.minor = minor(status.st_dev);
  const struct {
    const char* what;
    const char* disk;
    const char* type;
    bool solid;
  } cases[] = {{"a solid drive", "../../devices/sda", "ext4", true},
               {"a partition of a solid drive", "../../devices/sda/sda1", "ext4", true},
               {"a rotating drive", "../../devices/sdb", "ext4", false},
               {"a FUSE driver on a solid drive", "../../devices/sda", "fuseblk", false}};
  for (const auto& c : cases) {
    fs::remove(own);
    fs::create_symlink(c.disk, own);
    mount.fs_type = c.type;
    EXPECT_EQ(is_solid_state({mount}, file.string(), sys_.string()), c.solid) << c.what;
  }
}

TEST_F(DriveSpeed, TheMountOfADevice) {
  std::vector<MountRecord> mounts(3);
  mounts[0].mount_point = "/";
  mounts[0].major = 8, mounts[0].minor = 1;
  mounts[1].mount_point = "/srv";
  mounts[1].major = 8, mounts[1].minor = 1;
  mounts[2].mount_point = root_.string();
  mounts[2].major = 0, mounts[2].minor = 99;
  EXPECT_EQ(mount_for_device(mounts, "/etc", makedev(8, 1))->mount_point, "/srv") << "the last of the device";
  // No mount of the device: the deepest mount point over the path with its links resolved.
  fs::create_symlink(root_, root_.parent_path() / (root_.filename().string() + "-link"));
  const fs::path link = root_.parent_path() / (root_.filename().string() + "-link");
  EXPECT_EQ(mount_for_device(mounts, link.string(), makedev(7, 7))->mount_point, root_.string());
  fs::remove(link);
  EXPECT_EQ(mount_for_device(mounts, (root_ / "missing").string(), makedev(7, 7)), std::nullopt);
}

}  // namespace
}  // namespace tw
