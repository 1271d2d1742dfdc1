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
#include <string>

#include "tw-core/drives/mount_table.hpp"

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

}  // namespace
}  // namespace tw
