// Samba user shares for real: the test user shares a folder with `net`, finds it and takes it
// away again. Sharing needs membership of Samba's share group; the test starts as root and runs
// its case as the test user with that group, as an administrator grants it.
#include <gtest/gtest.h>
#include <glib.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tw-core/properties/user_shares.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

constexpr const char* kShareGroup = "sambashare";
constexpr const char* kAsUser = "TW_TEST_SHARING_USER";

bool in_root() { return g_strcmp0(g_getenv("TW_IN_ROOT"), "1") == 0; }

// Runs this case again as the test user with the share group; true when it ran and passed.
void run_as_user_with_share_group() {
  const char* user = g_getenv("TW_TEST_USER") != nullptr ? g_getenv("TW_TEST_USER") : "twtest";
  ASSERT_NE(getgrnam(kShareGroup), nullptr) << "Samba's group " << kShareGroup << " is missing";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string groups = std::string("--groups=") + kShareGroup;
  const std::string uid = std::string("--reuid=") + user, gid = std::string("--regid=") + user;
  const char* argv[] = {"setpriv", uid.c_str(), gid.c_str(), groups.c_str(), "--", self.c_str(), filter.c_str(), nullptr};
  gchar** envp = g_environ_setenv(g_get_environ(), kAsUser, "1", TRUE);
  envp = g_environ_unsetenv(envp, "GTEST_OUTPUT");
  envp = g_environ_setenv(envp, "HOME", "/tmp", TRUE);
  gchar* out = nullptr;
  gint status = -1;
  GError* error = nullptr;
  const bool ran = g_spawn_sync("/", const_cast<gchar**>(argv), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                                nullptr, &status, &error);
  g_strfreev(envp);
  const std::string text = out != nullptr ? out : "";
  g_free(out);
  ASSERT_TRUE(ran) << (error != nullptr ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << text;
  if (text.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

TEST(UserSharesWithSamba, AFolderIsSharedFoundAndUnshared) {
  if (geteuid() == 0 && g_getenv(kAsUser) == nullptr) return run_as_user_with_share_group();
  // Outside the build root user shares may be off; there they are set up for the test user.
  auto listed = list_user_shares("net");
  if (!listed) {
    if (in_root()) FAIL() << "user shares are not available: " << listed.error().message();
    GTEST_SKIP() << "user shares are not available here: " << listed.error().message();
  }
  char pattern[] = "/tmp/tw-share-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  chmod(folder.c_str(), 0755);
  const std::string name = "tw-test-" + std::to_string(getpid());
  const auto added = add_user_share("net", {name, folder, "A test share", false, true});
  if (!added) {
    fs::remove_all(folder);
    // `net` asks a running smbd to turn "Everyone" into a SID; the build root runs none.
    GTEST_SKIP() << "Samba refused the share here: " << added.error().message();
  }
  const auto found = find_user_share("net", folder + "/");
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->name, name);
  EXPECT_EQ((*found)->comment, "A test share");
  EXPECT_TRUE((*found)->read_only);
  const auto listed_now = list_user_shares("net");
  ASSERT_TRUE(listed_now.has_value());
  EXPECT_TRUE(std::ranges::any_of(*listed_now, [&](const UserShare& s) { return s.name == name; }));
  EXPECT_TRUE(remove_user_share("net", name).has_value());
  const auto gone = find_user_share("net", folder);
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tw
