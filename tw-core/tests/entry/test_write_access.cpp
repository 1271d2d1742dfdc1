// The lister's answer to "may this be written" must be the kernel's own (faccessat) wherever it
// does not ask the kernel. Each case is checked against faccessat itself, as root and as a user.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tw-core/entry/write_access.hpp"
#include "fixture.hpp"

namespace tw {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

struct Tally {
  int derived = 0;
  int asked = 0;
  std::vector<std::string> wrong;
};

// Every entry of `folder` against faccessat, as the lister looks at them. `trust_modules` sets
// aside what the active security modules might do: the fixture is the test's own temporary
// folder, which no policy on a test machine refuses.
void compare_folder(const std::string& folder, bool trust_modules, Tally& tally) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  WriteAccessFacts facts = write_access_facts(dir);
  if (trust_modules) facts.owner_yes_stands = facts.override_yes_stands = true;
  DIR* listing = fdopendir(dup(dir));
  while (listing != nullptr) {
    dirent* d = readdir(listing);
    if (d == nullptr) break;
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct statx sx{};
    if (statx(dir, d->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID,
              &sx) != 0)
      continue;
    const WriteAnswer answer = derive_write_access(facts, sx);
    if (answer == WriteAnswer::Ask) {
      ++tally.asked;
      continue;
    }
    ++tally.derived;
    const bool kernel = faccessat(dir, d->d_name, W_OK, AT_EACCESS) == 0;
    if (kernel != (answer == WriteAnswer::Yes)) {
      char mode[16];
      std::snprintf(mode, sizeof mode, "%o", sx.stx_mode & 07777u);
      tally.wrong.push_back(folder + "/" + name + " mode " + mode + " owner " + std::to_string(sx.stx_uid) +
                            ": kernel " + (kernel ? "yes" : "no"));
    }
  }
  if (listing != nullptr) closedir(listing);
  close(dir);
}

// Files and folders in every mode class, links, a pipe and an immutable file where it can be set.
void fill_cases(const fs::path& at) {
  for (mode_t mode : {0000, 0200, 0400, 0444, 0600, 0644, 0666, 0620, 0602, 0060, 0022, 0020, 0002, 0777, 04755}) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%04o", mode);
    int fd = open((at / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fchmod(fd, mode);
      close(fd);
    }
    std::snprintf(name, sizeof name, "folder-%04o", mode);
    mkdir((at / name).c_str(), 0700);
    chmod((at / name).c_str(), mode);
  }
  mkdir((at / "sticky").c_str(), 0700);
  chmod((at / "sticky").c_str(), 01777);
  symlink("file-0644", (at / "link-to-writable").c_str());
  symlink("file-0444", (at / "link-to-read-only").c_str());
  symlink("folder-0777", (at / "link-to-folder").c_str());
  symlink("nowhere", (at / "broken link").c_str());
  mkfifo((at / "pipe").c_str(), 0600);
  // Setting the flag needs CAP_LINUX_IMMUTABLE; without it the file is an ordinary case.
  int fd = open((at / "immutable").c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      (void)ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
  }
}

void clear_immutable(const fs::path& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
    flags &= ~FS_IMMUTABLE_FL;
    (void)ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

bool write_file(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// In a user namespace of its own the process holds every capability over its own files (so
// CAP_DAC_OVERRIDE decides), sees everyone else's as unmapped, and may mount: a read-only bind
// of the cases and a tmpfs of its own. The child reports wrong answers, one a line.
std::string compare_in_own_namespace(const fs::path& cases, const fs::path& scratch, int& derived) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string report;
    Tally tally;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      _exit(77);
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    compare_folder(cases.string(), true, tally);
    // Everyone else's files are unmapped here: the capability does not reach them.
    for (const char* folder : {"/", "/etc", "/usr/bin"}) compare_folder(folder, true, tally);
    const fs::path read_only = scratch / "read-only";
    const fs::path own_tmpfs = scratch / "tmpfs";
    if (mount(cases.c_str(), read_only.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, read_only.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
      compare_folder(read_only.string(), true, tally);
      compare_folder(scratch.string(), true, tally);  // the mount point among plain entries
    } else {
      report += "no read-only bind\n";
    }
    if (mount("tw-test", own_tmpfs.c_str(), "tmpfs", 0, "mode=0755") == 0) {
      fill_cases(own_tmpfs);
      compare_folder(own_tmpfs.string(), true, tally);
    } else {
      report += "no tmpfs\n";
    }
    for (const std::string& line : tally.wrong) report += "wrong: " + line + "\n";
    report += "derived " + std::to_string(tally.derived) + "\n";
    (void)!write(out[1], report.data(), report.size());
    _exit(0);
  }
  close(out[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "skip";
  const std::size_t at = report.rfind("derived ");
  if (at != std::string::npos) derived = std::atoi(report.c_str() + at + 8);
  return report.substr(0, at);
}

TEST(WriteAccess, DerivedAnswersAreTheKernelsForEveryCase) {
  TempFolder dir;
  const fs::path cases = dir.mkdir("cases");
  fill_cases(cases);
  Tally trusted;
  compare_folder(cases.string(), true, trusted);
  for (const std::string& line : trusted.wrong) ADD_FAILURE() << line;
  // The same folder with what the modules may do taken into account.
  Tally as_is;
  compare_folder(cases.string(), false, as_is);
  for (const std::string& line : as_is.wrong) ADD_FAILURE() << line;
  struct statfs where{};
  if (statfs(cases.c_str(), &where) == 0 &&
      (where.f_type == EXT4_SUPER_MAGIC || where.f_type == TMPFS_MAGIC || where.f_type == XFS_SUPER_MAGIC)) {
    EXPECT_EQ(trusted.derived, 32) << "every file and folder here is answered without asking; links and the pipe ask";
  }

  // Files of other owners, as this machine has them: root's as a user, the users' as root.
  Tally others;
  for (const char* folder : {"/", "/etc", "/usr/bin", "/var", "/var/log", "/home", "/tmp", "/var/tmp", "/dev/shm", "/run"})
    compare_folder(folder, false, others);
  for (const std::string& line : others.wrong) ADD_FAILURE() << line;

  dir.mkdir("scratch/read-only");
  dir.mkdir("scratch/tmpfs");
  int derived = 0;
  const std::string report = compare_in_own_namespace(cases, dir.path() / "scratch", derived);
  clear_immutable(cases / "immutable");
  if (report == "skip") GTEST_SKIP() << "no user namespace here: the capability and mount cases are not checked";
  EXPECT_EQ(report.find("wrong"), std::string::npos) << report;
  EXPECT_GT(derived, 60) << report;
}

}  // namespace
}  // namespace tw
