// Turning photos the user may not change. Started as root, the test makes photos of root's in a
// folder open to all, then turns them as the unprivileged test user in a child process; started
// as anyone else, only the cases of the user's own photos run.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/photo_rotate/photo_rotate.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The least JPEG a turn takes: a header, an empty scan and the end.
const Bytes kJpeg{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Case {
  const char* what;
  bool root_owner;  // the photo is root's, not the user's
  bool root_group;  // its group is root's, which the user is not in
  mode_t mode;
  bool turns;
  const char* message;  // what the user is told when it does not turn
};

const char* kNoPermission = "You don't have permission to change this picture.";
const char* kOwnerKept = "The rotated picture could not keep the owner and group of the original.";

const Case kCases[] = {
    {"the user's own photo", false, false, 0644, true, ""},
    {"the user's own read-only photo", false, false, 0444, false, kNoPermission},
    {"root's photo in a folder open to all", true, true, 0644, false, kNoPermission},
    {"root's photo that all may write", true, true, 0666, false, kOwnerKept},
    {"the user's photo in root's group", false, true, 0664, false, kOwnerKept},
};

// What photo_rotate gave, as one line.
std::string outcome(const PhotoRotateResult& result) {
  if (std::holds_alternative<PhotoRotateDone>(result)) return "done";
  if (std::holds_alternative<PhotoRotateRefused>(result)) return "refused";
  return "failed: " + std::get<PhotoRotateFailed>(result).error;
}

TEST(RotateAccess, APhotoTheUserMayNotChangeStaysAsItWas) {
  const bool root = ::geteuid() == 0;
  const passwd* user = getpwnam(getenv("TW_TEST_USER") ? getenv("TW_TEST_USER") : "twtest");
  if (root && user == nullptr) GTEST_SKIP() << "no unprivileged test user";
  const uid_t uid = root ? user->pw_uid : ::getuid();
  const gid_t gid = root ? user->pw_gid : ::getgid();
  const fs::path dir = fs::temp_directory_path() / ("tw-rotate-access-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::chmod(fs::temp_directory_path().c_str(), 0755);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);

  std::vector<const Case*> run;
  std::vector<fs::path> paths;
  for (const Case& c : kCases) {
    if (!root && (c.root_owner || c.root_group)) {
      std::cerr << "not root: \"" << c.what << "\" is not checked\n";
      continue;
    }
    const fs::path path = dir / (std::to_string(run.size()) + ".jpg");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kJpeg.data()), std::streamsize(kJpeg.size()));
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), c.root_owner ? 0 : uid, c.root_group ? 0 : gid), 0) << c.what;
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0) << c.what;
    run.push_back(&c);
    paths.push_back(path);
  }

  // The turns, one line each, by the test user.
  std::vector<std::string> told;
  if (root) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(report[0]);
      std::string lines;
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) lines = "could not become the test user\n";
      else
        for (const fs::path& path : paths) lines += outcome(photo_rotate(path.string(), true)) + "\n";
      (void)!::write(report[1], lines.data(), lines.size());
      ::_exit(0);
    }
    ::close(report[1]);
    std::string lines;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, std::size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
      told.push_back(lines.substr(at, end - at));
  } else {
    for (const fs::path& path : paths) told.push_back(outcome(photo_rotate(path.string(), true)));
  }
  ASSERT_EQ(told.size(), run.size()) << (told.empty() ? "" : told.front());

  for (std::size_t i = 0; i < run.size(); ++i) {
    const Case& c = *run[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(told[i], c.turns ? std::string("done") : std::string("failed: ") + c.message);
    struct stat st {};
    ASSERT_EQ(::lstat(paths[i].c_str(), &st), 0);
    // Turned or not, the photo keeps its owner, group and mode.
    EXPECT_EQ(st.st_uid, c.root_owner ? 0 : uid);
    EXPECT_EQ(st.st_gid, c.root_group ? 0 : gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(read_all(paths[i]) == kJpeg, !c.turns);
  }
  // No half-made copy stays behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, run.size());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
