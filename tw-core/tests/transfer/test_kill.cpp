// kill -9 at random points of copies and moves, large and small files, on one device and across
// devices: afterwards every file is intact at its source or complete at its destination (by
// BLAKE3 before and after), the next start's scan offers the recovery, and resuming completes.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "transfer_fixture.hpp"
#include "tw-core/blake3/blake3.hpp"
#include "tw-core/transfer/unfinished.hpp"

extern char** environ;

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string digest_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  Blake3Hasher hasher;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    hasher.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return blake3_hex(hasher.finalize());
}

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class KillTest : public testing::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    driver_ = std::string(std::getenv("TW_BUILD_ROOT")) + "/tw-core/tests/transfer/transfer-driver";
    // A second file system makes moves across devices; only root can mount one.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) {
      (void)::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
      fs::create_directories(path("other"));
      other_ = ::mount("none", path("other").c_str(), "tmpfs", 0, "size=256m") == 0;
    }
  }
  void TearDown() override {
    if (other_) ::umount2(path("other").c_str(), MNT_DETACH);
    ScratchTest::TearDown();
  }

  // Makes the sources afresh and returns relative name → digest.
  std::map<std::string, std::string> make_sources(const std::string& base) {
    fs::remove_all(path(base));
    write(base + "/big.bin", pattern(24 << 20, 7));
    for (int i = 0; i < 200; ++i)
      write(base + "/small/f" + std::to_string(i) + ".txt", pattern(4096, i));
    write(base + "/small/deeper/last.txt", pattern(10000, 999));
    std::map<std::string, std::string> manifest;
    for (auto& e : fs::recursive_directory_iterator(path(base)))
      if (e.is_regular_file())
        manifest[fs::relative(e.path(), path(base))] = digest_of(e.path());
    return manifest;
  }

  std::string driver_;
  bool other_ = false;
};

TEST_F(KillTest, NothingIsLostAtFiftyRandomPoints) {
  std::mt19937 random(20261219);
  // How long an uninterrupted run takes, to spread the kills over it.
  auto manifest = make_sources("src");
  fs::create_directories(path("calibrate"));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_for(spawn({driver_, "--journal", "copy", "quick", path("calibrate"),
                            path("src/big.bin"), path("src/small")})),
            0);
  auto full_run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  fs::remove_all(path("calibrate"));

  // A loaded machine stretches some runs and not others, so that a kill spread over the
  // calibrated time can miss the transfer: the spread follows what the rounds find (shorter
  // after a run that ended before its kill), and rounds go on (up to 120) until enough land
  // in a transfer.
  int interrupted = 0;
  for (int round = 0; round < 50 || (interrupted <= 10 && round < 120); ++round) {
    const bool move = round % 2 == 1;
    const bool across = other_ && (round / 2) % 2 == 1;
    const std::string level = round % 3 == 0 ? "full" : "quick";
    const std::string source = "src";
    manifest = make_sources(source);
    const fs::path destination = across ? path("other/dst") : path("dst");
    fs::remove_all(destination);
    fs::create_directories(destination);
    const std::vector<std::string> request = {path(source + "/big.bin"), path(source + "/small")};
    std::vector<std::string> args = {driver_, "--journal", move ? "move" : "copy", level,
                                     destination};
    args.insert(args.end(), request.begin(), request.end());
    std::uniform_int_distribution<std::int64_t> delay(0, full_run.count());
    const pid_t pid = spawn(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    const int rc = wait_for(pid);
    if (rc == 0) full_run = full_run * 4 / 5;
    SCOPED_TRACE("round " + std::to_string(round) + (move ? " move" : " copy") +
                 (across ? " across devices" : "") + " " + level);

    // Every file is intact where it was, or complete where it went.
    bool all_arrived = true;
    for (const auto& [name, digest] : manifest) {
      const fs::path from = path(source) / name;
      const fs::path to = destination / name;
      const bool at_source = fs::exists(from) && digest_of(from) == digest;
      const bool at_destination = fs::exists(to);
      if (at_destination) { EXPECT_EQ(digest_of(to), digest) << name << " is damaged at the destination"; }
      if (!move || fs::exists(from)) { EXPECT_TRUE(at_source) << name << " is damaged at the source"; }
      EXPECT_TRUE(at_source || at_destination) << name << " is lost";
      all_arrived &= at_destination;
    }
    // The next start offers the recovery of what did not finish.
    {
      auto unfinished = load_unfinished_transfers(transfer_journal_dir());
      if (rc != 0 && !all_arrived && !fs::is_empty(destination)) {
        EXPECT_FALSE(unfinished.empty()) << "no recovery offered";
      }
      if (!unfinished.empty()) ++interrupted;
      // Killed before it wrote anything: the next kills may come later.
      if (rc != 0 && unfinished.empty()) full_run = full_run * 5 / 4;
    }
    // Resuming finishes the work.
    std::vector<std::string> again = {driver_, "--resume", move ? "move" : "copy", level, destination};
    again.insert(again.end(), request.begin(), request.end());
    int resumed = wait_for(spawn(again));
    if (resumed == 3) {
      again[1] = "--journal";
      resumed = wait_for(spawn(again));
    }
    for (const auto& [name, digest] : manifest) {
      const fs::path to = destination / name;
      ASSERT_TRUE(fs::exists(to)) << name << " missing after resuming";
      EXPECT_EQ(digest_of(to), digest) << name;
    }
    EXPECT_TRUE(load_unfinished_transfers(transfer_journal_dir()).empty());
  }
  // Most kills land while the transfer runs.
  EXPECT_GT(interrupted, 10);
}

}  // namespace
}  // namespace tw
