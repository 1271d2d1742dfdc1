// The plan of an explicit system mount of an SMB share: which addresses it refuses and why,
// the id that ignores letter case, and the command lines with their shell quoting.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-core/network/mount_plan.hpp"

namespace tw {
namespace {

TEST(MountPlans, RefusalsInTheirOrder) {
  using K = MountPlanError::Kind;
  struct Case {
    const char* address;
    uid_t uid;
    std::optional<K> refused;
  };
  const std::vector<Case> cases = {
      {"smb://nas/share", 1000, std::nullopt},
      {"sftp://nas/share", 1000, K::NotSmb},
      {"smb://nas:445/share", 1000, K::InvalidServer},
      {"smb://nas:0/share", 1000, K::InvalidServer},
      {"smb://[::1]/share", 1000, K::InvalidServer},
      {"smb://-nas/share", 1000, K::InvalidServer},
      {"smb://nas/.hidden", 1000, K::InvalidShareName},
      {"smb://nas/$admin", 1000, K::InvalidShareName},
      {"smb://nas/sh%3Fare", 1000, K::InvalidShareName},
      {"smb://nas/share", 0, K::InvalidDestination},
  };
  for (const Case& c : cases) {
    auto plan = plan_system_mount(c.address, c.uid, 1000);
    if (!c.refused) {
      EXPECT_TRUE(plan) << c.address << ": " << plan.error().message();
      continue;
    }
    ASSERT_FALSE(plan) << c.address;
    EXPECT_EQ(plan.error().kind, *c.refused) << c.address;
    EXPECT_FALSE(plan.error().message().empty());
  }
  EXPECT_EQ(plan_system_mount("sftp://nas/x", 1000, 1000).error().message(),
            "The persistent mount assistant supports SMB shares only.");
}

TEST(MountPlans, UnitsPathsAndCommands) {
  auto upper = plan_system_mount("smb://NAS/Team Files/Reports/2026", 1000, 100);
  auto lower = plan_system_mount("smb://nas/team files", 1000, 100);
  ASSERT_TRUE(upper) << upper.error().message();
  ASSERT_TRUE(lower) << lower.error().message();
  EXPECT_EQ(upper->id, lower->id) << "letter case does not make another mount";
  EXPECT_TRUE(upper->id.starts_with("u1000s"));
  EXPECT_EQ(upper->id.size(), 16u);
  EXPECT_EQ(upper->what, "//nas/Team Files");
  EXPECT_EQ(upper->mount_point, "/mnt/orvalend/" + upper->id);
  EXPECT_EQ(upper->local_path, upper->mount_point + "/Reports/2026");
  EXPECT_EQ(upper->unit_name, "mnt-orvalend-" + upper->id);
  EXPECT_EQ(upper->setup_command, "sudo /usr/bin/tidewell-mount-share --share '//nas/Team Files'");
  EXPECT_EQ(upper->remove_command, upper->setup_command + " --remove");
  EXPECT_NE(upper->mount_unit.find("\nOptions=credentials=/etc/orvalend/mount-credentials/" + upper->id +
                                   ",uid=1000,gid=100,file_mode=0600,dir_mode=0700,forceuid,forcegid,nosuid,nodev,"
                                   "noexec,vers=3.0,_netdev\nTimeoutSec=20\n"),
            std::string::npos);
  EXPECT_TRUE(upper->automount_unit.ends_with("TimeoutIdleSec=300\n[Install]\nWantedBy=multi-user.target\n"));
  EXPECT_NE(plan_system_mount("smb://nas/share", 1001, 100)->id, plan_system_mount("smb://nas/share", 1000, 100)->id);
}

}  // namespace
}  // namespace tw
