// The mount table as read from the kernel: a mount made or removed after a read shows in
// the next read.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <gio/gunixmounts.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/drives/mount_table.hpp"
#include "tw-core/tests/support/log_capture.hpp"

namespace tw {
namespace {

bool listed(const std::string& folder) {
  auto table = read_mountinfo();
  if (!table) return false;
  return std::ranges::any_of(*table, [&](const MountRecord& r) { return r.mount_point == folder; });
}

// Exit codes of the child: 0 all seen, 77 no namespace here, others the step that failed.
int mount_round_trip(const std::string& folder) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
  for (int round = 0; round < 3; ++round) {
    if (listed(folder)) return 10 + round;
    if (mount("none", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return round == 0 ? 77 : 20 + round;
    if (!listed(folder)) return 30 + round;
    if (!listed(folder)) return 40 + round;  // an unchanged table reads the same twice
    if (umount(folder.c_str()) != 0) return 50 + round;
  }
  return listed(folder) ? 60 : 0;
}

TEST(MountTable, ReadsShowMountsMadeAndRemovedSinceTheLastRead) {
  char folder[] = "/tmp/tw-mounts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(mount_round_trip(folder));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  rmdir(folder);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user and mount namespaces here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The cached lookup names the same mount as GIO's own for every kind of path: a mount point
// itself, a folder and a file below one, a link into another file system, a path with a
// trailing slash, a missing one and a relative one.
TEST(MountTable, TheHoldingMountIsTheOneGioNames) {
  char folder[] = "/tmp/tw-holding-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string base = folder;
  ASSERT_EQ(symlink("/proc/self", (base + "/into-proc").c_str()), 0);
  ASSERT_EQ(symlink("/", (base + "/to-root").c_str()), 0);
  ASSERT_EQ(mkdir((base + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("../into-proc", (base + "/sub/chain").c_str()), 0);
  std::FILE* file = std::fopen((base + "/sub/file").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const std::string paths[] = {"/", "/proc", "/proc/self/status", "/sys/kernel", "/dev", "/dev/null",
                               base, base + "/sub", base + "/sub/file", base + "/sub/", base + "/into-proc/status",
                               base + "/to-root/proc/1", base + "/sub/chain/status", base + "/to-root/tmp", base + "/missing/deeper", "relative/path", "/tmp"};
  for (const std::string& path : paths) {
    GUnixMountEntry* gio = g_unix_mount_entry_for(path.c_str(), nullptr);
    const auto ours = mount_holding(path);
    ASSERT_EQ(ours.has_value(), gio != nullptr) << path;
    if (gio != nullptr) {
      EXPECT_EQ(ours->mount_point, g_unix_mount_entry_get_mount_path(gio)) << path;
      EXPECT_EQ(ours->fs_type, g_unix_mount_entry_get_fs_type(gio)) << path;
      g_unix_mount_entry_free(gio);
    }
  }
  std::filesystem::remove_all(base);
}

// Each escape of the tables comes back as its byte; what is no escape, or one past \377 (which
// names no byte), stays as written instead of turning into a wrong byte.
TEST(MountTable, EscapesComeBackAsTheirBytes) {
  const struct {
    const char* field;
    std::string decoded;
  } cases[] = {
      {"/media/My\\040Disk", "/media/My Disk"}, {"/a\\011b\\012c\\134d", "/a\tb\nc\\d"},
      {"/x\\777", "/x\\777"},                   {"/x\\400y", "/x\\400y"},
      {"/x\\08y", "/x\\08y"},                   {"/x\\04", "/x\\04"},
      {"/x\\", "/x\\"},                         {"/\\303\\251", "/\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_mount_escapes(c.field), c.decoded) << c.field;
}

TEST(MountTable, LinesOfTheMountTable) {
  const auto kernel_example = parse_mountinfo_line(
      "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue");
  ASSERT_TRUE(kernel_example);
  EXPECT_EQ(kernel_example->mount_id, 36u);
  EXPECT_EQ(kernel_example->major, 98u);
  EXPECT_EQ(kernel_example->minor, 0u);
  EXPECT_EQ(kernel_example->root, "/mnt1");
  EXPECT_EQ(kernel_example->mount_point, "/mnt/parent");
  EXPECT_EQ(kernel_example->fs_type, "ext3");
  EXPECT_EQ(kernel_example->source, "/dev/root");
  EXPECT_EQ(kernel_example->super_options, "rw,errors=continue");

  // The search index's reader needs only the place and a UTF-8 type after the separator.
  const struct {
    const char* line;
    std::optional<std::string> mount_point;  // none: the line is skipped
    std::optional<std::string> typed;        // the same for the index's reader
  } cases[] = {
      {"36 35 98:0 / /media/My\\040Disk rw shared:1 master:2 - vfat /dev/sdb1 rw", "/media/My Disk", "/media/My Disk"},
      {"36  35 98:0 /  /spaced   rw -  nfs   srv:/x  rw", "/spaced", "/spaced"},
      {"+36 35 8:1 / /plus rw - ext4 /dev/sda1", "/plus", "/plus"},  // no super options
      {"36 35 8:1 / /m\\777 rw - ext4 /dev/sda1 rw", "/m\\777", "/m\\777"},
      {"36 35 98:0 / /no-separator rw ext4 /dev/sda1 rw", std::nullopt, std::nullopt},
      {"36 35 98-0 / /no-colon rw - ext4 /dev/sda1 rw", std::nullopt, "/no-colon"},
      {"36 35 98:0 /four-fields - ext4 /dev/sda1 rw", std::nullopt, std::nullopt},
      {"x6 35 98:0 / /bad-id rw - ext4 /dev/sda1 rw", std::nullopt, "/bad-id"},
      {"-36 35 98:0 / /negative-id rw - ext4 /dev/sda1 rw", std::nullopt, "/negative-id"},
      {"99999999999999999999 35 98:0 / /overflow rw - ext4 /dev/sda1 rw", std::nullopt, "/overflow"},
      {"36 35 98:x / /bad-minor rw - ext4 /dev/sda1 rw", std::nullopt, "/bad-minor"},
      {"36 35 98:0 / /type-only rw - ext4", std::nullopt, "/type-only"},
      {"36 35 98:0 / /no-type rw - ", std::nullopt, std::nullopt},
      {"36 35 98:0 / /bad-type rw - ext\xff" "4 /dev/sda1 rw", "/bad-type", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto record = parse_mountinfo_line(c.line);
    ASSERT_EQ(record.has_value(), c.mount_point.has_value()) << c.line;
    if (record) { EXPECT_EQ(record->mount_point, *c.mount_point) << c.line; }
    const auto typed = parse_mounted_types(c.line);
    ASSERT_EQ(typed.size(), c.typed ? 1u : 0u) << c.line;
    if (c.typed) {
      EXPECT_EQ(typed[0].mount_point, *c.typed) << c.line;
      EXPECT_TRUE(typed[0].fs_type == "ext4" || typed[0].fs_type == "vfat" || typed[0].fs_type == "nfs") << c.line;
    }
  }
  // The kernel's own table, read afresh: the mounts and types the full records give, and "/".
  const auto now = read_mounted_types();
  ASSERT_TRUE(now) << g_strerror(now.error());
  const auto records = read_mountinfo();
  ASSERT_TRUE(records) << records.error();
  std::vector<MountedType> expected;
  for (const MountRecord& r : *records) expected.push_back({r.mount_point, r.fs_type});
  EXPECT_EQ(*now, expected);
  EXPECT_TRUE(std::ranges::any_of(*now, [](const MountedType& m) { return m.mount_point == "/"; }));
  // An odd line among good ones hides nothing, and is passed over without a word in the log.
  const test::LogCapture logged("tidewell", GLogLevelFlags(G_LOG_LEVEL_MASK));
  const auto table = parse_mountinfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\ngarbage\n2 1 0:5 / /tmp rw - tmpfs tmpfs rw\n");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ((*table)[1].mount_point, "/tmp");
  EXPECT_EQ(logged.holding("").size(), 0u) << logged.holding("").front();
}

TEST(MountTable, UserMountLines) {
  using Entry = std::optional<UserMountEntry>;
  const struct {
    const char* line;
    Entry entry;
  } cases[] = {
      {"ID=45 SRC=/dev/sdb1 TARGET=/media/x ROOT=/ OPTS=user=alice", UserMountEntry{45, "/media/x"}},
      {"ID=45 TARGET=/media/x OPTS=noexec,users", UserMountEntry{45, "/media/x"}},
      {"ID=+7 TARGET=/media/My\\040Disk OPTS=user", UserMountEntry{7, "/media/My Disk"}},
      {"ID=abc TARGET=/media/x OPTS=user", UserMountEntry{std::nullopt, "/media/x"}},
      {"ID=1  TARGET=/a   TARGET=/b OPTS=user", UserMountEntry{1, "/b"}},  // the later target
      {"ID=45 TARGET=/media/x", std::nullopt},                              // no options
      {"ID=45 TARGET=/media/x OPTS=username=bob,userspace", std::nullopt},  // only look alike
      {"ID=45 TARGET=/media/x OPTS=user OPTS=ro", std::nullopt},            // the last OPTS decides
      {"ID=45 OPTS=user", std::nullopt},                                     // no target
  };
  for (const auto& c : cases) EXPECT_EQ(parse_utab_line(c.line), c.entry) << c.line;
}

// The fstab lines users may mount, and every utab line with its user mark.
TEST(MountTable, TablesOfPlacesUsersMayMount) {
  using Fstab = std::optional<FstabUserLine>;
  const struct {
    const char* line;
    Fstab entry;
  } fstab_cases[] = {
      {"UUID=1234 /media/data ext4 defaults,user 0 0", FstabUserLine{"UUID=1234", "/media/data"}},
      {"UUID=1234 /media/data ext4 defaults 0 0", std::nullopt},
      {"/dev/sdb1\t/media/My\\040Disk\tvfat\tnoauto,users", FstabUserLine{"/dev/sdb1", "/media/My Disk"}},
      {"/dev/sdb2 /a vfat owner", FstabUserLine{"/dev/sdb2", "/a"}},
      {"/dev/sdb3 /b vfat group", FstabUserLine{"/dev/sdb3", "/b"}},
      {"/dev/mapper/c /c ext4 noauto,x-udisks-auth", FstabUserLine{"/dev/mapper/c", "/c"}},
      {"//nas/share /d cifs user=bob", std::nullopt},  // a share's user name, not a mark
      {"/dev/sdc1 none swap user", std::nullopt},       // no place to mount
      {"# /dev/sdd1 /e vfat user", std::nullopt},
      {"/dev/sdd1 /e vfat", std::nullopt},
  };
  for (const auto& c : fstab_cases) EXPECT_EQ(parse_fstab_user_line(c.line), c.entry) << c.line;

  using Utab = std::optional<UtabLine>;
  const struct {
    const char* line;
    Utab entry;
  } utab_cases[] = {
      {"ID=45 SRC=/dev/sdb1 TARGET=/media/x ROOT=/ OPTS=user=alice", UtabLine{45, "/media/x", "/dev/sdb1", true}},
      {"ID=46 SRC=/dev/sdc1 TARGET=/media/y OPTS=uhelper=udisks2", UtabLine{46, "/media/y", "/dev/sdc1", true}},
      {"ID=47 TARGET=/media/z ATTRS=uhelper=udisks2", UtabLine{47, "/media/z", "", true}},
      {"ID=48 TARGET=/media/w OPTS=x-gvfs-show", UtabLine{48, "/media/w", "", false}},
      {"ID=49 SRC=/dev/sdd1", std::nullopt},
  };
  for (const auto& c : utab_cases) EXPECT_EQ(parse_utab_entry(c.line), c.entry) << c.line;

  char folder[] = "/tmp/tw-user-mounts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path dir = folder;
  const std::string fstab = (dir / "fstab").string(), utab = (dir / "utab").string();
  std::FILE* file = std::fopen(fstab.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  auto empty = load_user_mount_tables(fstab, utab);  // an empty fstab, no utab at all
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->fstab.empty());
  EXPECT_TRUE(empty->utab.empty());
  std::filesystem::create_directory(utab);  // there, but no table to read
  EXPECT_FALSE(load_user_mount_tables(fstab, utab));
  std::filesystem::remove_all(dir);
}

// By the text of the mount points: the deepest that holds the path, a mount stacked later on
// the same point over the earlier one.
TEST(MountTable, TheMountThatHoldsAPath) {
  std::vector<MountRecord> mounts(5);
  const char* points[][2] = {{"/", "ext4"}, {"/media/usb", "vfat"}, {"/net", "autofs"}, {"/net", "nfs"}, {"/media/usb2", "exfat"}};
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    mounts[i].mount_point = points[i][0];
    mounts[i].fs_type = points[i][1];
  }
  const struct {
    std::string path;
    const MountRecord* holder;
  } cases[] = {
      {"/media/usb2/a", &mounts[4]}, {"/media/usb", &mounts[1]}, {"/media/usb/", &mounts[1]},
      {"/media/usbx", &mounts[0]},   {"/etc/fstab", &mounts[0]}, {"/", &mounts[0]},
      {"/net/share/f", &mounts[3]},  // the share on top of the automounter stays remote
      {"relative", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(mount_for_path(mounts, c.path), c.holder) << c.path;
  const std::vector<MountRecord> without_usb2(mounts.begin(), mounts.begin() + 4);
  EXPECT_EQ(mount_for_path(without_usb2, "/media/usb2/a"), &without_usb2[0]);
}

// One line against a path: the mount point's length and type when the line is whole and its
// mount holds the path, component by component.
TEST(MountTable, OneLineAgainstAPath) {
  const auto line = [](const std::string& mount, const std::string& type) {
    return "36 35 98:0 / " + mount + " rw,noatime master:1 - " + type + " src rw";
  };
  using Match = std::optional<std::pair<std::size_t, std::string>>;
  const struct {
    std::string line, path;
    Match match;
  } cases[] = {
      {line("/mnt/a", "fuse.sshfs"), "/mnt/a/f", Match{{6, "fuse.sshfs"}}},
      {line("/mnt/a", "fuse.sshfs"), "/mnt/ab", std::nullopt},
      {line("/", "ext4"), "/any", Match{{1, "ext4"}}},
      {line("/with\\040space", "nfs"), "/with space", Match{{11, "nfs"}}},
      {line("/bad\\377", "nfs"), "/bad\xFF/x", Match{{5, "nfs"}}},  // the byte itself, as the real path has it
      {line("/a\\08x", "nfs"), "/a\\08x", Match{{6, "nfs"}}},   // not three octal digits: kept
      {"36 35 98:0 / /mnt/a rw -", "/mnt/a", std::nullopt},
      {"36 35 98:0 / /mnt/a rw fuse.sshfs", "/mnt/a", std::nullopt},
      {"36 35 98:0 /", "/", std::nullopt},
      {"36  35 98:0 / /mnt/a - nfs", "/mnt/a", std::nullopt},  // a type without its source
  };
  for (const auto& c : cases) {
    std::vector<MountRecord> mounts;
    if (auto record = parse_mountinfo_line(c.line)) mounts.push_back(std::move(*record));
    const MountRecord* found = mount_for_path(mounts, c.path);
    const Match match = found ? Match{{found->mount_point.size(), found->fs_type}} : std::nullopt;
    EXPECT_EQ(match, c.match) << c.line;
  }
}

// What GIO reports as "fuse" is told by the driver of the mount in force on the path.
TEST(MountTable, TheTypeBehindAFuseMount) {
  const auto mounted = [](std::vector<std::pair<const char*, const char*>> points) {
    std::vector<MountRecord> mounts;
    for (const auto& [point, type] : points) {
      MountRecord record;
      record.mount_point = point;
      record.fs_type = type;
      mounts.push_back(record);
    }
    return mounts;
  };
  using Type = std::optional<std::string>;
  const struct {
    std::optional<std::string_view> reported, path;
    const char* media_x_type;  // nullptr: nothing mounted there
    Type type;
  } cases[] = {
      {"fuse", "/media/x/file", "fuse.ntfs-3g", "ntfs"},  {"fuse", "/media/x/file", "fuse.lowntfs-3g", "fuse"},
      {"fuse", "/media/x/file", "fuse.ntfs3", "ntfs"},    {"fuse", "/media/x/file", "fuse.NTFS", "fuse"},
      {"fuse", "/media/x/file", "fuse.msdos", "vfat"},    {"fuse", "/media/x/file", "fuse.exfat-fuse", "exfat"},
      {"fuse", "/media/x/file", "fuse.fatsort", "fuse"},  {"fuse", "/media/x/file", "fusectl", "fuse"},
      {"fuse", "/media/x/file", "fuseblk", "fuseblk"},    {"fuse", "/media/x/file", "fuse.sshfs", "fuse"},
      {"fuse", "/media/x/file", "fuse.exfat", "exfat"},   {"fuse", "/media/x/file", "fuse.fusefat", "vfat"},
      {"fuse", "/media/x/file", nullptr, "fuse"},          {"ext4", "/media/x/file", "fuse.ntfs-3g", "ext4"},
      {"fuse", std::nullopt, "fuse.ntfs-3g", "fuse"},      {std::nullopt, "/media/x/file", "fuse.ntfs-3g", std::nullopt},
  };
  for (const auto& c : cases) {
    auto mounts = mounted({{"/", "ext4"}});
    if (c.media_x_type != nullptr) mounts.push_back(mounted({{"/media/x", c.media_x_type}})[0]);
    EXPECT_EQ(effective_fs_type(c.reported, c.path, mounts), c.type) << (c.media_x_type ? c.media_x_type : "none");
  }
  // Of two mounts on one point the later, on top, is the one in force.
  EXPECT_EQ(effective_fs_type("fuse", "/m/f", mounted({{"/m", "fuse.sshfs"}, {"/m", "fuse.ntfs-3g"}})), "ntfs");
}

TEST(MountTable, NetworkAndFuseTypes) {
  for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "fuse", "fuse.sshfs", "9p", "ceph", "glusterfs"})
    EXPECT_TRUE(is_network_type(type)) << type;
  for (const char* type : {"fuseblk", "fusectl", "ext4", "autofs", "tmpfs", "overlay", ""})
    EXPECT_FALSE(is_network_type(type)) << type;
}

}  // namespace
}  // namespace tw
