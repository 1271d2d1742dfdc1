// A removable drive that goes away under the program: root mounts a tmpfs under /media in a
// mount namespace of its own, the program's side runs as the unprivileged test user in a
// child process, and root unmounts the drive once the child has listed it. GIO's volume
// monitor leaves tmpfs out as a system file system, so the panes' folder watches notice here.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tw-app/window/loading/removed_folder.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct Host : QuietLoadHost {
  bool active = true;
  std::string fallback;
  std::vector<std::string> navigations;
  std::vector<std::string> recorded;
  bool is_active_pane() override { return active; }
  void navigate(const std::string& a, std::optional<std::string>) override { navigations.push_back(a); }
  void record_location(const std::string& a) override { recorded.push_back(a); }
  std::string disconnect_fallback_folder() override { return fallback; }
};

std::string uri_of(const fs::path& p) {
  char* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out(u);
  g_free(u);
  return out;
}

// The program's side; the text says what went wrong, empty when all went well.
std::string run_program_side(const fs::path& drive, const fs::path& home, int ready_fd) {
  if (!gtk_init_check()) return "no display";
  Host shown, hidden;
  shown.fallback = hidden.fallback = uri_of(home);
  hidden.active = false;
  FolderModel model_a, model_b;
  PaneLoading pane_a(shown, model_a), pane_b(hidden, model_b);
  pane_a.load_location(uri_of(drive / "docs"), false);
  pane_b.load_location(uri_of(drive / "docs"), false);
  if (!test::spin_until([&] { return shown.finished == 1 && hidden.finished == 1; }))
    return "the drive was not listed";
  if (g_list_model_get_n_items(G_LIST_MODEL(pane_a.store())) != 2) return "the drive's folder did not list 2 items";
  if (write(ready_fd, "L", 1) != 1) return "pipe";
  if (!test::spin_until([&] { return !shown.navigations.empty() && pane_b.state() == LoadState::Unlisted; }))
    return "the panes did not leave the removed drive";
  if (shown.navigations.front() != uri_of(home)) return "the active pane went to " + shown.navigations.front();
  if (hidden.recorded != std::vector<std::string>{uri_of(home)} || pane_b.address() != uri_of(home) ||
      g_list_model_get_n_items(G_LIST_MODEL(pane_b.store())) != 0)
    return "the inactive pane kept the removed drive";
  return {};
}

TEST(RemovedDrive, TabsLeaveAnUnpluggedDrive) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount the drive";
  const passwd* user = getpwnam(getenv("TW_TEST_USER") ? getenv("TW_TEST_USER") : "twtest");
  if (user == nullptr) GTEST_SKIP() << "no unprivileged test user";
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0);
  (void)::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  const fs::path drive = "/media/tw-drive-" + std::to_string(getpid());
  const fs::path home = fs::temp_directory_path() / "user-home";
  fs::create_directories(drive);
  fs::create_directories(home);
  ASSERT_EQ(::mount("none", drive.c_str(), "tmpfs", 0, "size=4m,mode=0755"), 0);
  fs::create_directories(drive / "docs");
  std::ofstream(drive / "docs" / "a.txt") << "a";
  std::ofstream(drive / "docs" / "b.txt") << "b";
  for (const fs::path& p : {drive, drive / "docs", drive / "docs" / "a.txt", drive / "docs" / "b.txt", home})
    ASSERT_EQ(::chown(p.c_str(), user->pw_uid, user->pw_gid), 0);
  ::chmod(fs::temp_directory_path().c_str(), 0755);

  int ready[2], report[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(report[0]);
    std::string failure;
    if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) {
      failure = "could not become the test user";
    } else {
      g_setenv("HOME", home.c_str(), TRUE);
      g_setenv("XDG_DATA_HOME", (home / "data").c_str(), TRUE);
      g_setenv("XDG_CONFIG_HOME", (home / "config").c_str(), TRUE);
      g_setenv("XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
      g_setenv("XDG_RUNTIME_DIR", home.c_str(), TRUE);
      g_setenv("GIO_USE_VOLUME_MONITOR", "unix", TRUE);
      g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
      failure = run_program_side(drive, home, ready[1]);
    }
    if (!failure.empty()) (void)!write(report[1], failure.data(), failure.size());
    _exit(failure.empty() ? 0 : 1);
  }
  close(ready[1]);
  close(report[1]);
  char byte = 0;
  const bool listed = read(ready[0], &byte, 1) == 1;
  if (listed) EXPECT_EQ(::umount2(drive.c_str(), 0), 0) << g_strerror(errno);
  else ::umount2(drive.c_str(), MNT_DETACH);
  std::string failure;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  close(report[0]);
  ::umount2(drive.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::remove(drive, ec);
  if (failure == "no display") GTEST_SKIP() << "the test user cannot reach the display";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << failure;
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace tw
