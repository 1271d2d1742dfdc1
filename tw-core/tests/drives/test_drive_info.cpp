// What a drive is: the kind and file system name from the mount table, a fake sysfs and udev.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-core/drives/drive_info.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Decides what to call a drive and its file system, first from plain facts, then from a probed
// device, and last from the mount that holds a path. The probe runs against a made-up device,
// sysfs and udev tree in the temporary folder, so no real drive is needed. Its facts feed the
// drive kind and the displayed file system name, which together form the drive info. Here the
// order of the rules matters: a remote mount or network file system wins over a removable device,
// and a disc file system wins over the removable mark, so a stick with UDF counts as a CD drive.
TEST(DriveKind, FirstMatchingRuleDecides) {
  BlockDeviceFacts none;
  BlockDeviceFacts removable;
  removable.removable = true;
  BlockDeviceFacts optical;
  optical.optical = true;
  BlockDeviceFacts udf_stick = removable;
  udf_stick.fs_type = "udf";
  const struct {
    const char* type;
    bool remote;
    BlockDeviceFacts facts;
    DriveKind kind;
  } cases[] = {
      {"ext4", false, none, DriveKind::LocalDisk},       {"vfat", false, removable, DriveKind::RemovableDisk},
      {"ext4", false, optical, DriveKind::CdDrive},      {"vfat", false, udf_stick, DriveKind::CdDrive},
      {"iso9660", false, none, DriveKind::CdDrive},      {"ext4", true, removable, DriveKind::NetworkDrive},
      {"fuse.sshfs", false, none, DriveKind::NetworkDrive}, {"cifs", false, removable, DriveKind::NetworkDrive},
      {"fuse", false, none, DriveKind::LocalDisk},
  };
  for (const auto& c : cases) EXPECT_EQ(drive_kind_for(c.type, c.remote, c.facts), c.kind) << c.type;
  EXPECT_STREQ(drive_kind_text(DriveKind::CdDrive), "CD Drive");

  // The udev version separates the FAT kinds that the mount table calls "vfat" alike: FAT32 keeps
  // its number, while FAT16 is shown as plain "FAT".
  BlockDeviceFacts fat32;
  fat32.fs_type = "vfat";
  fat32.fs_version = "FAT32";
  BlockDeviceFacts fat16 = fat32;
  fat16.fs_version = "FAT16";
  EXPECT_EQ(file_system_display_name("vfat", fat32), "FAT32");
  EXPECT_EQ(file_system_display_name("vfat", fat16), "FAT");
  EXPECT_EQ(file_system_display_name("fuseblk", [] { BlockDeviceFacts f; f.fs_type = "ntfs"; return f; }()), "NTFS")
      << "udev's type before the mount's";
  EXPECT_EQ(file_system_display_name("exfat", none), "exFAT");
  EXPECT_EQ(file_system_display_name("iso9660", none), "CDFS");
  // A type without a special display name is shown as the mount table spells it, and an empty one
  // stays empty.
  EXPECT_EQ(file_system_display_name("btrfs", none), "btrfs");
  EXPECT_EQ(file_system_display_name("", none), "");
}

// A stick's partition, through a /dev link as /dev/disk/by-uuid gives it: its udev facts and its
// whole disk's removable mark; the last mount on a mount point counts, and a folder inside a
// drive is no drive.
TEST(DriveInfo, ProbesThePartitionAndItsDisk) {
  const fs::path root = fs::path(::testing::TempDir()) / "tw-drive-info";
  // Clears what an interrupted earlier run may have left under this fixed name.
  fs::remove_all(root);
  const fs::path disk = root / "devices/usb/sdb";
  fs::create_directories(disk / "sdb1");
  // The removable mark is on the disk only. The probe has to go from the partition to the folder
  // above it to find it.
  std::ofstream(disk / "removable") << "1\n";
  std::ofstream(disk / "sdb1/partition") << "1\n";
  // This device number leads to the udev record, whose file name below is "b8:17".
  std::ofstream(disk / "sdb1/dev") << "8:17\n";
  fs::create_directories(root / "class");
  // As in sysfs, the class entry is a link into the device tree; the parent disk can be found only
  // from the link's target, not from the class folder.
  fs::create_directory_symlink(disk / "sdb1", root / "class/sdb1");
  fs::create_directories(root / "udev");
  std::ofstream(root / "udev/b8:17") << "E:ID_FS_TYPE=ext4\r\nE:ID_FS_LABEL_ENC=My\\x20Stick\\x2\nE:ID_FS_TYPE=vfat\n"
                                        "E:ID_FS_VERSION=FAT32\nS:disk/by-uuid/1234\n";
  fs::create_directories(root / "dev");
  std::ofstream(root / "dev/sdb1");
  fs::create_symlink(root / "dev/sdb1", root / "dev/by-uuid-1234");
  // The device root ends in a slash and the other two do not.
  const DeviceRoots roots{(root / "dev").string() + "/", (root / "class").string(), (root / "udev").string()};

  const BlockDeviceFacts facts = probe_block_device((root / "dev/by-uuid-1234").string(), roots);
  EXPECT_EQ(facts.label, "My Stick\\x2") << "a broken escape stays as it is";
  EXPECT_EQ(facts.fs_type, "vfat") << "the last line wins";
  EXPECT_EQ(facts.fs_version, "FAT32");
  EXPECT_TRUE(facts.removable) << "the partition's whole disk is removable";
  EXPECT_FALSE(facts.optical);
  // The device folder itself and a relative path name no device, so they give empty facts, not an
  // error.
  EXPECT_EQ(probe_block_device((root / "dev").string(), roots), BlockDeviceFacts{});
  EXPECT_EQ(probe_block_device("relative/sdb1", roots), BlockDeviceFacts{});

  std::vector<MountRecord> mounts(2);
  mounts[0].mount_point = "/media/stick";
  mounts[0].fs_type = "ext4";
  mounts[0].source = "/dev/none";
  mounts[1].mount_point = "/media/stick";
  mounts[1].fs_type = "vfat";
  mounts[1].source = (root / "dev/by-uuid-1234").string();
  // The second record covers the first on the same mount point, so its source is the one probed.
  // Taking the first would give ext4 and no removable mark.
  EXPECT_EQ(drive_info_in(mounts, "/media/stick", roots), (DriveInfo{"Removable Disk", "FAT32"}));
  EXPECT_EQ(drive_info_in(mounts, "/media/stick/photos", roots), std::nullopt);
  EXPECT_EQ(drive_info_in(mounts, "/media", roots), std::nullopt);
  EXPECT_EQ(read_drive_info("sftp://host/media/stick"), std::nullopt) << "no local path";
  fs::remove_all(root);
}

// The mount that holds a file: the last mount on the file's folder or one above it.
TEST(DriveInfo, TheDriveThatHoldsAFileWithItsSpace) {
  std::vector<MountRecord> mounts(4);
  // Each tuple holds a pointer to its record, so the loop fills the vector although the list's own
  // elements are constant.
  for (auto& [m, point, type] : {std::tuple{&mounts[0], "/", "ext4"}, std::tuple{&mounts[1], "/media/stick", "vfat"},
                                 std::tuple{&mounts[2], "/media/stick", "exfat"}, std::tuple{&mounts[3], "/srv/share", "cifs"}}) {
    m->mount_point = point;
    m->fs_type = type;
    m->source = "/dev/none";
  }
  struct Case {
    const char* path;
    const MountRecord* holder;
  } cases[] = {{"/media/stick/photos/a.jpg", &mounts[2]}, {"/media/stick", &mounts[2]}, {"/media/sticky", &mounts[0]},
               {"/srv/share/x", &mounts[3]},               {"/etc", &mounts[0]}};
  // Compares addresses, so the result must point into the given table, and the later of the two
  // stick mounts can be told from the earlier. "/media/sticky" belongs to the root mount, as whole
  // path components count, not a shared beginning.
  for (const Case& c : cases) EXPECT_EQ(mount_for_path(mounts, c.path), c.holder) << c.path;
  // Without the root record nothing lies above "/etc", and the answer is null.
  EXPECT_EQ(mount_for_path(std::vector<MountRecord>(mounts.begin() + 1, mounts.end()), "/etc"), nullptr);

}

}  // namespace
}  // namespace tw
