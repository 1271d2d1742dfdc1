// The mount table as read from the kernel: a mount made or removed after a read shows in
// the next read.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tw-core/network/mount_table.hpp"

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

}  // namespace
}  // namespace tw
