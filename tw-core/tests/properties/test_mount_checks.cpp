// Mount points and which drives may keep folder customisations, read from a mount table.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "tw-core/base/gobject.hpp"
#include "tw-core/properties/item_facts.hpp"
#include "tw-core/properties/mount_checks.hpp"

namespace tw {
namespace {

// Lines as the kernel writes them; the third mount is stacked read-only over the second.
constexpr const char* kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 8:17 / /media/USB\\040Stick rw,nosuid - vfat /dev/sdb1 rw,fmask=0022\n"
    "41 22 8:18 / /media/stacked rw - ext4 /dev/sdc1 rw\n"
    "42 41 8:19 / /media/stacked ro - ext4 /dev/sdc2 ro,relatime\n"
    "43 22 0:50 / /media/cdrom ro - iso9660 /dev/sr0 ro,nojoliet\n"
    "44 22 0:51 / /home/u/remote rw - fuse.sshfs u@host:/ rw,user_id=1000\n"
    "45 22 0:52 / /srv/nfs rw - nfs4 host:/export rw,vers=4.2\n"
    "this line has no separator at all\n"
    "46 22 8:33 / /media/later rw - xfs /dev/sdd1 rw\n";

// A line without the separator must neither fail the parse nor hide the record after it. The check
// is an EXPECT because googletest's ASSERT macros need a function that returns void. On failure
// the empty vector lets callers fail their own expectations instead of reading an empty optional.
std::vector<MountRecord> table() {
  auto parsed = parse_mountinfo(kTable);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? *parsed : std::vector<MountRecord>{};
}

TEST(MountChecks, WhichMountsMayHoldCustomisations) {
  const std::vector<MountRecord> mounts = table();
  struct Case {
    const char* path;
    bool listed;
    bool customizable;
  };
  // Paths are compared exactly: the \040 of the table has to be decoded to a space, and neither a
  // trailing slash nor a mere parent such as /media matches. /media/stacked is refused because
  // record 42 (ro) counts over record 41 (rw) below it. The sshfs and NFS mounts are rw and still
  // refused, so being writable is not enough. /media/later shows that reading goes on past the
  // malformed line.
  const Case cases[] = {
      {"/", true, false},
      {"/media/USB Stick", true, true},
      {"/media/USB\\040Stick", false, false},
      {"/media/USB Stick/", false, false},
      {"/media/stacked", true, false},
      {"/media/cdrom", true, false},
      {"/home/u/remote", true, false},
      {"/srv/nfs", true, false},
      {"/media/later", true, true},
      {"/media", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mount_point_listed(mounts, c.path), c.listed) << c.path;
    EXPECT_EQ(mount_allows_customizing(mounts, c.path), c.customizable) << c.path;
  }
}

TEST(MountChecks, TheVolumeMountedOnAFolder) {
  const std::vector<MountRecord> mounts = table();
  // These roots point at paths that should not exist, so the real devices of the test machine
  // cannot influence the answer and the drive kind has to come from the mount record.
  const DeviceRoots nothing{"/nonexistent/dev/", "/nonexistent/sys", "/nonexistent/udev"};
  struct Case {
    const char* path;
    bool mounted;
    const char* source;
    const char* fs_type;
    DriveKind kind;
  };
  // Some types are expected under another name (vfat as FAT, iso9660 as CDFS), while ext4,
  // fuse.sshfs and nfs4 pass through unchanged. With no device data to consult, the USB stick
  // counts as a local disk.
  const Case cases[] = {
      {"/", true, "/dev/sda1", "ext4", DriveKind::LocalDisk},
      {"/media/USB Stick", true, "/dev/sdb1", "FAT", DriveKind::LocalDisk},
      {"/media/stacked", true, "/dev/sdc2", "ext4", DriveKind::LocalDisk},
      {"/media/cdrom", true, "/dev/sr0", "CDFS", DriveKind::CdDrive},
      {"/home/u/remote", true, "u@host:/", "fuse.sshfs", DriveKind::NetworkDrive},
      {"/srv/nfs", true, "host:/export", "nfs4", DriveKind::NetworkDrive},
      {"/media", false, "", "", DriveKind::LocalDisk},
  };
  for (const Case& c : cases) {
    const auto drive = mounted_drive_in(mounts, c.path, nothing);
    ASSERT_EQ(drive.has_value(), c.mounted) << c.path;
    // For a row that expects no mount there is nothing to dereference, so the field checks are
    // skipped.
    if (!drive) continue;
    EXPECT_EQ(drive->mount_point, c.path);
    EXPECT_EQ(drive->source, c.source) << c.path;
    EXPECT_EQ(drive->file_system, c.fs_type) << c.path;
    EXPECT_EQ(drive->kind, c.kind) << c.path;
    EXPECT_FALSE(drive->space.has_value()) << "the table alone gives no space";
  }
}

// The facts of a drive come only for the folder that is itself a mount point, from the record
// in force there, with the space of its file system.
TEST(MountChecks, TheFactsOfTheDriveMountedOnAFile) {
  const DeviceRoots nothing{"/nonexistent/dev/", "/nonexistent/sys", "/nonexistent/udev"};
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char made[] = "/tmp/tw-drive-facts-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  // A lone 0xE9 byte is not valid UTF-8, though Linux accepts it in a file name.
  const std::string top = made, sub = top + "/sub", odd = top + "/caf\xe9";
  ASSERT_EQ(g_mkdir(sub.c_str(), 0700), 0);
  // Sets just the three fields these cases depend on; the rest of the record keeps its defaults.
  const auto record = [](std::string point, const char* type, const char* source) {
    MountRecord r;
    r.mount_point = std::move(point);
    r.fs_type = type;
    r.source = source;
    return r;
  };
  struct Case {
    const char* what;
    std::string path;
    std::vector<MountRecord> mounts;
    std::optional<DriveFacts> facts;  // without the space, which is the real file system's
  } cases[] = {
      {"a network share by its type", top, {record("/", "ext4", "/dev/sda1"), record(top, "nfs", "host:/export")},
       DriveFacts{{}, top, "host:/export", "nfs", "", DriveKind::NetworkDrive}},
      {"the later of two stacked mounts", top, {record(top, "ext4", "/dev/sdz1"), record(top, "iso9660", "/dev/loop9")},
       DriveFacts{{}, top, "/dev/loop9", "CDFS", "", DriveKind::CdDrive}},
      {"a folder inside a drive", sub, {record("/", "ext4", "/dev/sda1"), record(top, "ext4", "/dev/sdz1")}, std::nullopt},
      {"a mount point given with a slash", top, {record(top + "/", "ext4", "/dev/sdz1")}, std::nullopt},
      {"no mount at all", top, {}, std::nullopt},
      {"a path that is not UTF-8", odd, {record(odd, "ext4", "/dev/sdz1")}, std::nullopt},
  };
  for (const Case& c : cases) {
    Ref<GFile> file = adopt(g_file_new_for_path(c.path.c_str()));
    // The mount table is invented but the folder is real, so the space figures come from whatever
    // file system holds /tmp.
    std::optional<DriveFacts> facts = drive_facts_for_file(file.get(), &c.mounts, nothing);
    ASSERT_EQ(facts.has_value(), c.facts.has_value()) << c.what;
    if (!facts) continue;
    ASSERT_TRUE(facts->space) << c.what;
    // The sizes differ from machine to machine, so the test fixes only their relation: the second
    // is above zero and the first never exceeds it.
    EXPECT_GT(facts->space->second, 0u) << c.what;
    EXPECT_LE(facts->space->first, facts->space->second) << c.what;
    // The expected facts carry no space, so it is cleared before the whole structs are compared.
    facts->space.reset();
    EXPECT_EQ(facts, c.facts) << c.what;
  }
  Ref<GFile> remote = adopt(g_file_new_for_uri("sftp://host/x"));
  const std::vector<MountRecord> root = {record("/", "ext4", "/dev/sda1")};
  EXPECT_FALSE(drive_facts_for_file(remote.get(), &root, nothing)) << "no local path";
  // rmdir removes only empty folders, so the inner one has to go first.
  g_rmdir(sub.c_str());
  g_rmdir(top.c_str());
}

// Plain "fuse" and anything after "fuse." count, but "fuseblk-not" shows that merely starting with
// "fuse" does not. An empty type is put on the network side, so an unknown file system is not
// taken for a local one.
TEST(MountChecks, NetworkAndFuseTypes) {
  for (const char* type : {"cifs", "smb3", "nfs", "fuse", "fuse.sshfs", "fuse.rclone", "9p", ""})
    EXPECT_TRUE(is_network_or_fuse_type(type)) << type;
  for (const char* type : {"ext4", "vfat", "btrfs", "fuseblk-not", "tmpfs"})
    EXPECT_FALSE(is_network_or_fuse_type(type)) << type;
}

TEST(MountChecks, AMountPointWhoseNameIsNotUtf8IsStillOne) {
  auto parsed = parse_mountinfo("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "47 22 8:49 / /media/caf\xe9 rw - ext4 /dev/sde1 rw\n");
  ASSERT_TRUE(parsed.has_value());
  // %E9 unescapes to the single byte stored in the table, whereas %C3%A9 below gives the two bytes
  // of the UTF-8 letter and so names a different folder.
  EXPECT_TRUE(is_mount_point_in(*parsed, "file:///media/caf%E9"));
  EXPECT_TRUE(is_mount_point_in(*parsed, "/media/caf\xe9"));
  EXPECT_FALSE(is_mount_point_in(*parsed, "file:///media/caf%C3%A9")) << "bytes, not letters";
}

TEST(MountChecks, TheRootFolderOfThisMachine) {
  EXPECT_TRUE(is_mount_point("/"));
  EXPECT_TRUE(is_mount_point("file:///"));
  EXPECT_FALSE(drive_supports_customizing("/"));
  EXPECT_FALSE(is_mount_point("trash:///"));
}

}  // namespace
}  // namespace tw
