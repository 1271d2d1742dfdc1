// Mounts that ordinary users control, decided from a system tree of the test's own: its /sys,
// /dev/disk, fstab and user mount table.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-core/admin_copy/user_mounts.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh system tree below a temporary folder. root_ is then handed to the code
// under test as its system root, so the real /sys, /dev and /etc do not decide the results.
class UserMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-user-mounts-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    // The canonical form has no symbolic links in it, so a path that is resolved inside the tree
    // still begins with root_.
    root_ = fs::canonical(made).string();
    g_free(made);
    // sda on a PCI controller, sdb behind a USB hub, loop0, and their partitions.
    device("devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2", "8:2");
    device("devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/block/sdb/sdb1", "8:17");
    device("devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/block/sdb/sdb2", "8:18");
    device("devices/virtual/block/loop0", "7:0");
    // In sysfs a loop folder below the block device marks a loop device that has a backing file.
    fs::create_directories(root_ + "/sys/devices/virtual/block/loop0/loop");
    fs::create_directories(root_ + "/dev/disk/by-label");
    fs::create_directories(root_ + "/dev/disk/by-uuid");
    // Empty regular files stand in for the device nodes, which an ordinary user could not create.
    for (const char* name : {"sda2", "sdb1", "sdb2", "loop0"}) std::ofstream(root_ + "/dev/" + name);
    // The link name carries the escaped label, so looking up "My Disk" has to escape the space as
    // \x20 first. From dev/disk/by-label the relative target ../../sdb1 leads to dev/sdb1.
    fs::create_symlink("../../sdb1", root_ + "/dev/disk/by-label/My\\x20Disk");
    fs::create_symlink("../../sdb1", root_ + "/dev/disk/by-label/Backup");
    fs::create_symlink("../../sda2", root_ + "/dev/disk/by-uuid/abcd-1234");
    // This target lies outside root_, and LABEL=Outside must therefore resolve to no device.
    fs::create_symlink("/etc/passwd", root_ + "/dev/disk/by-label/Outside");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Registers a device under its number and its name, both linking to the folder that shows the
  // hardware path. With "8:17", sys/dev/block/8:17 and sys/class/block/sdb1 lead to the same
  // folder, and only that folder's path reveals the usb1 ancestor.
  void device(const std::string& sysfs, const std::string& numbers) {
    const fs::path folder = root_ + "/sys/" + sysfs;
    fs::create_directories(folder);
    fs::create_directories(root_ + "/sys/dev/block");
    fs::create_directories(root_ + "/sys/class/block");
    fs::create_symlink(folder, root_ + "/sys/dev/block/" + numbers);
    fs::create_symlink(folder, root_ + "/sys/class/block/" + folder.filename().string());
  }
  // The mount id is derived from the minor number alone: minor 105 gives id 205, which is how a
  // record is matched to an ID= entry of utab.
  static MountRecord mount(std::string point, std::string type, std::string source,
                           std::uint32_t major, std::uint32_t minor) {
    MountRecord record;
    record.mount_point = std::move(point);
    record.fs_type = std::move(type);
    record.source = std::move(source);
    record.major = major;
    record.minor = minor;
    record.mount_id = 100 + minor;
    return record;
  }
  std::string root_;
};

// Quotes around a value are dropped, but a lone quote is no value. A UUID matches regardless of
// case, the key itself must be in capitals, and a label is looked up among labels only, so
// LABEL=ABCD-1234 finds nothing.
TEST_F(UserMounts, FstabDeviceFieldsNameTheirDevice) {
  const struct {
    const char* device_field;
    std::optional<std::string> device;
  } cases[] = {
      {"LABEL=My Disk", "sdb1"},
      {"LABEL=\"Backup\"", "sdb1"},
      {"LABEL='Backup'", "sdb1"},
      {"LABEL=\"", std::nullopt},
      {"UUID=ABCD-1234", "sda2"},
      {"LABEL=ABCD-1234", std::nullopt},
      {"/dev/sdb2", "sdb2"},
      {"LABEL=Outside", std::nullopt},
      {"label=Backup", std::nullopt},
      {"tmpfs", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device_field);
    EXPECT_EQ(resolve_fstab_spec(root_, c.device_field), c.device);
  }
}

// The two bytes of a valid é stay, while the slash, the stray 0xff and the tab become hex escapes.
// A lone 0xc3 starts a sequence that never ends, so it is escaped too.
TEST(UdevEscape, KeepsNamesAndValidUtf8) {
  EXPECT_EQ(udev_escape("My Disk"), "My\\x20Disk");
  EXPECT_EQ(udev_escape("a#+-.:=_@b"), "a#+-.:=_@b");
  EXPECT_EQ(udev_escape("Caf\xc3\xa9/\xff\t"), "Caf\xc3\xa9\\x2f\\xff\\x09");
  EXPECT_EQ(udev_escape("\xc3"), "\\xc3");
}

TEST_F(UserMounts, DecidesFromDevicesAndTables) {
  const struct {
    const char* what;
    MountRecord entry;
    bool controlled;
  } cases[] = {
      {"a stick behind USB", mount("/media/stick", "vfat", "/dev/sdb1", 8, 17), true},
      {"a loop device", mount("/srv/image", "ext4", "/dev/loop0", 7, 0), true},
      {"the root on an unknown device", mount("/", "ext4", "/dev/root", 0, 99), false},
      {"ext4 on an unknown device", mount("/srv", "ext4", "none", 0, 98), true},
      {"vfat on an unknown device", mount("/srv", "vfat", "none", 0, 98), false},
      {"an internal disk", mount("/srv/data", "ext4", "/dev/sda2", 8, 2), false},
      {"tmpfs", mount("/run/user", "tmpfs", "tmpfs", 0, 40), false},
  };
  // Only the root is set and the tables stay empty, so each answer comes from the device and the
  // file system type. Numbers such as 0:98 have no link in sys/dev/block: there ext4 counts as
  // user controlled, vfat does not, and the mount at / is exempt.
  UserMountFacts facts;
  facts.system_root = root_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_user_controlled_mount(facts, c.entry), c.controlled);
  }
}

// The mount record names just one member, the internal sda2, so the other members have to be found
// through the btrfs folder in sysfs.
TEST_F(UserMounts, ABtrfsMemberOnUsbMakesTheWholeFileSystemUserControlled) {
  const fs::path devices = root_ + "/sys/fs/btrfs/0a1b/devices";
  fs::create_directories(devices);
  fs::create_symlink(root_ + "/sys/class/block/sda2", devices / "sda2");
  UserMountFacts facts;
  facts.system_root = root_;
  const MountRecord pool = mount("/srv/pool", "btrfs", "/dev/sda2", 8, 2);
  EXPECT_FALSE(is_user_controlled_mount(facts, pool));
  // The facts are unchanged between the two calls, so the new answer shows that the member list is
  // read on each call.
  fs::create_symlink(root_ + "/sys/class/block/sdb2", devices / "sdb2");
  EXPECT_TRUE(is_user_controlled_mount(facts, pool));
}

TEST_F(UserMounts, TablesOfUserMountsCount) {
  fs::create_directories(root_ + "/etc");
  fs::create_directories(root_ + "/run/mount");
  fs::create_directories(root_ + "/mnt/shared");
  // The word "user" in the comment line must not count, and the defaults line is dropped. The
  // users and x-udisks-auth lines remain, in file order.
  std::ofstream(root_ + "/etc/fstab")
      << "# comment user\n"
         "UUID=abcd-1234 /srv/data ext4 defaults 0 2\n"
         "UUID=ABCD-1234 /mnt/disk ext4 noauto,users 0 0\n"
         "/dev/mapper/crypt /mnt/other vfat noauto,x-udisks-auth 0 0\n";
  // utab writes a space as the octal escape \040, so the first target is "/mnt/by user".
  std::ofstream(root_ + "/run/mount/utab") << "ID=205 SRC=/dev/sdc1 TARGET=/mnt/by\\040user OPTS=user=alice\n"
                                               "ID=206 SRC=/dev/sdd1 TARGET=/mnt/by\\040admin\n"
                                               "ID=207 SRC=/dev/sde1 TARGET=/mnt/admin OPTS=noexec\n";
  auto facts = user_mount_facts(root_);
  ASSERT_TRUE(facts);
  ASSERT_EQ(facts->user_fstab.size(), 2u);
  EXPECT_EQ(facts->user_fstab[0].device, "sda2");
  EXPECT_EQ(facts->user_fstab[1].source, "/dev/mapper/crypt");
  // Most entries use vfat on an unknown device, which is not user controlled by itself, so a true
  // result must come from a table. Id and target are tested apart: /y has id 205 but another path,
  // while "/mnt/by user" has id 194.
  const struct {
    const char* what;
    MountRecord entry;
    bool controlled;
  } cases[] = {
      {"fstab mount point", mount("/mnt/disk/", "vfat", "none", 0, 97), true},
      {"fstab source", mount("/elsewhere", "vfat", "/dev/mapper/crypt", 0, 96), true},
      {"fstab device under another name", mount("/x", "ext4", "/dev/sda2", 8, 2), true},
      {"utab id", mount("/y", "vfat", "none", 0, 105), true},
      {"utab target", mount("/mnt/by user", "vfat", "none", 0, 94), true},
      {"not for users", mount("/run/x", "tmpfs", "tmpfs", 0, 41), false},
      {"utab line without options", mount("/mnt/by admin", "vfat", "none", 0, 106), false},
      {"utab line without a user's mark", mount("/mnt/admin", "vfat", "none", 0, 107), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_user_controlled_mount(*facts, c.entry), c.controlled);
  }
}

}  // namespace
}  // namespace tw
