// Samba user shares for real: the test user shares a folder with `net`, finds it and takes it
// away again. Sharing needs membership of Samba's share group; the test starts as root and runs
// its case as the test user with that group, as an administrator grants it. `net` asks a running
// smbd to turn "Everyone" into a SID: as root the test starts one, in a network of its own so
// that it meets no other run's server.
#include <gtest/gtest.h>
#include <glib.h>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

// A network of this process's own with its loopback up; false when the system refuses one.
bool own_network() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

bool answers_on_445() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(445);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// smbd with a configuration and run-time files of its own, for as long as the object lives.
class Smbd {
 public:
  Smbd() {
    gchar* dir = g_dir_make_tmp("tw-smbd-XXXXXX", nullptr);
    if (dir == nullptr) return;
    folder_ = dir;
    g_free(dir);
    // A configuration of its own: the RPC helpers smbd starts read the same file.
    config_ = folder_ + "/smb.conf";
    const std::string& config = config_;
    std::string text = "[global]\nserver role = standalone server\nlog file = " + folder_ + "/log.%m\n";
    for (const char* option : {"pid directory", "lock directory", "state directory", "cache directory", "ncalrpc dir",
                               "private dir"})
      text += std::string(option) + " = " + folder_ + "\n";
    if (!g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr)) return;
    std::vector<std::string> args = {"smbd", "--foreground", "--configfile=" + config};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid_, nullptr))
      pid_ = 0;
    for (int i = 0; i < 200 && pid_ != 0 && !answers_on_445(); ++i) g_usleep(50 * 1000);
  }
  ~Smbd() {
    if (pid_ != 0) {
      // smbd leads a process group of its own with the RPC helpers it started.
      kill(-pid_, SIGTERM);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    // Its RPC helpers lead groups of their own; they are known by this run's configuration.
    if (!config_.empty())
      for (const auto& process : fs::directory_iterator("/proc")) {
        gchar* line = nullptr;
        gsize length = 0;
        if (!g_file_get_contents((process.path() / "cmdline").c_str(), &line, &length, nullptr)) continue;
        const std::string command(line, length);
        g_free(line);
        if (command.find("--configfile=" + config_ + '\0') != std::string::npos)
          kill(pid_t(std::atoi(process.path().filename().c_str())), SIGTERM);
      }
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  Smbd(const Smbd&) = delete;
  Smbd& operator=(const Smbd&) = delete;
  bool running() const { return pid_ != 0 && answers_on_445(); }

 private:
  std::string folder_, config_;
  GPid pid_ = 0;
};

// Runs this case again as the test user with the share group; true when it ran and passed.
void run_as_user_with_share_group() {
  const char* user = g_getenv("TW_TEST_USER") != nullptr ? g_getenv("TW_TEST_USER") : "twtest";
  ASSERT_NE(getgrnam(kShareGroup), nullptr) << "Samba's group " << kShareGroup << " is missing";
  gchar* smbd = g_find_program_in_path("smbd");
  const bool have_smbd = smbd != nullptr;
  g_free(smbd);
  if (!have_smbd) {
    if (in_root()) FAIL() << "smbd is not installed in the build root";
    GTEST_SKIP() << "smbd is not installed here";
  }
  ASSERT_TRUE(own_network()) << "no network of the test's own: " << g_strerror(errno);
  const Smbd server;
  ASSERT_TRUE(server.running()) << "smbd did not start";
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
    if (in_root()) FAIL() << "Samba refused the share: " << added.error().message();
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
