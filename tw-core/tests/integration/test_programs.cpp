/*
 * Checks program lookup, argument building, detached starts and error wording against a throwaway
 * root folder that stands in for the host's file system. The fixture creates that root for each
 * test, and its recorder scripts serve both as programs to be found and as programs to be started.
 * A started recorder runs in its own process, so a test learns what it received by polling for the
 * log it leaves behind. Lookup takes the root as a parameter, while starting uses the real host
 * paths, and the last test relies on that difference.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tw-core/integration/disk_tools.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/integration/launch.hpp"
#include "tw-core/integration/terminal.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the removal clears
    // what an earlier run with the same id may have left.
    root_ = fs::temp_directory_path() / ("tw-programs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"usr/bin", "bin", "usr/local/bin", "opt"}) fs::create_directories(root_ / d);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A program that writes its arguments, one a line, to `log`.
  void recorder(const fs::path& at, const fs::path& log) {
    // The script fills a .tmp file and then renames it, so the log appears only once it is
    // complete and wait_for cannot read half of it. Both paths stand in single quotes in the
    // script, so they must not contain one themselves.
    std::ofstream(at) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log.string()
                      << ".tmp'\nmv '" << log.string() << ".tmp' '" << log.string() << "'\n";
    fs::permissions(at, fs::perms::owner_all);
  }
  static std::string wait_for(const fs::path& log) {
    // Waits at most 500 times 10 ms, about five seconds. If the log never comes, the read yields
    // an empty string and the caller's comparison fails instead of the test hanging.
    for (int i = 0; i < 500 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root_;
};

TEST_F(Programs, FindsExecutablesInFixedFoldersFollowingLinksInsideTheRoot) {
  recorder(root_ / "opt/real-baobab", root_ / "log");
  // An absolute link target is read inside the root, as the host would see it.
  fs::create_symlink("/opt/real-baobab", root_ / "usr/bin/baobab");
  std::ofstream(root_ / "bin/not-executable") << "x";
  // A link to itself: following it has to end in "not found" rather than go round for ever.
  fs::create_symlink("loop", root_ / "usr/local/bin/loop");
  recorder(root_ / "usr/local/bin/filelight", root_ / "log");
  fs::create_directories(root_ / "usr/bin/a-folder");

  // The answer is the path as seen from inside the root, without the root_ prefix, and it names
  // the link rather than its target.
  EXPECT_EQ(find_program(root_.string(), "baobab"), "/usr/bin/baobab");
  EXPECT_EQ(find_program(root_.string(), "filelight"), "/usr/local/bin/filelight");
  EXPECT_EQ(find_program(root_.string(), "not-executable"), std::nullopt);
  EXPECT_EQ(find_program(root_.string(), "loop"), std::nullopt);
  EXPECT_EQ(find_program(root_.string(), "a-folder"), std::nullopt);
  // Joined to bin, this name would reach the executable in opt, so the refusal comes from the name
  // and not from a missing file.
  EXPECT_EQ(find_program(root_.string(), "../opt/real-baobab"), std::nullopt);
  EXPECT_EQ(find_program(root_.string(), ""), std::nullopt);
  EXPECT_TRUE(external_tool_available(DiskTool::DiskUsage, root_.string()));
  EXPECT_FALSE(external_tool_available(DiskTool::Disks, root_.string()));

  // A relative link target climbs no higher than the root, as ".." stops at the host's "/".
  const fs::path outside = root_.parent_path() / (root_.filename().string() + "-outside");
  fs::create_directories(outside);
  fs::create_directories(root_ / outside.filename());
  recorder(outside / "tool", root_ / "log");
  // From usr/bin, three steps up lead out of root_ into its parent, where the outside folder
  // really holds a tool. Stopped at the root, the same target means the folder of that name inside
  // root_, which is still empty at the first check and has its tool at the second.
  fs::create_symlink("../../../" + outside.filename().string() + "/tool", root_ / "usr/bin/tool");
  EXPECT_EQ(find_program(root_.string(), "tool"), std::nullopt);
  recorder(root_ / outside.filename() / "tool", root_ / "log");
  EXPECT_EQ(find_program(root_.string(), "tool"), "/usr/bin/tool");
  // This folder lies beside root_, so TearDown would not remove it.
  fs::remove_all(outside);
}

TEST_F(Programs, ArgumentsNeedAnAbsoluteTarget) {
  EXPECT_EQ(disk_tool_arguments(DiskTool::Disks, "/usr/bin/gnome-disks", "/dev/sdb1").value(),
            (std::vector<std::string>{"/usr/bin/gnome-disks", "--block-device", "/dev/sdb1"}));
  EXPECT_EQ(disk_tool_arguments(DiskTool::DiskUsage, "/usr/bin/baobab", "/home/u").value(),
            (std::vector<std::string>{"/usr/bin/baobab", "/home/u"}));
  EXPECT_FALSE(disk_tool_arguments(DiskTool::DiskImageMounter, "/x", "relative.iso").has_value());
  EXPECT_FALSE(disk_tool_arguments(DiskTool::DiskImageMounter, "/x", "").has_value());
}

// Shell syntax in an argument reaches the program unchanged and runs nothing.
TEST_F(Programs, SpawnPassesArgumentsWithoutAShell) {
  const fs::path program = root_ / "opt/recorder";
  const fs::path log = root_ / "args";
  recorder(program, log);
  // A shell would split this at the spaces, run touch and expand $(id); the file "pwned" would be
  // the trace.
  const std::string hostile = "/tmp/a folder; touch " + (root_ / "pwned").string() + " $(id)";
  const auto detached = [](std::vector<std::string> argv) {
    return start_detached(ProcessCommand{std::move(argv), std::nullopt, std::nullopt});
  };
  ASSERT_TRUE(detached({program.string(), "--block-device", hostile}).has_value());
  // Waiting for the log comes first: only once the program has run does the absence of "pwned"
  // mean anything.
  EXPECT_EQ(wait_for(log), "--block-device\n" + hostile + "\n");
  EXPECT_FALSE(fs::exists(root_ / "pwned"));
  EXPECT_FALSE(detached({"relative/program"}).has_value());
  EXPECT_FALSE(detached({(root_ / "missing").string()}).has_value());
}

// A tool that is missing, or found but cannot start, says so in the system's words.
TEST_F(Programs, MissingToolIsReported) {
  EXPECT_EQ(run_disk_tool(DiskTool::Disks, "/dev/sdb1", root_.string(), false), "The tool is not installed.");
  // Found in the root, but the host has no such program to start.
  fs::create_directories(root_ / "usr/bin");
  std::ofstream(root_ / "usr/bin/gnome-disks") << "#!/bin/sh\n";
  fs::permissions(root_ / "usr/bin/gnome-disks", fs::perms::owner_all);
  if (fs::exists("/usr/bin/gnome-disks")) GTEST_SKIP() << "the host has the tool";
  // The lookup succeeds inside root_, but the start uses /usr/bin/gnome-disks on the host, where
  // it does not exist, hence ENOENT.
  EXPECT_EQ(run_disk_tool(DiskTool::Disks, "/dev/sdb1", root_.string(), false),
            "Could not start gnome-disks: " + system_error_for_errno(ENOENT)->text());
  EXPECT_EQ(run_disk_tool(DiskTool::Disks, "sdb1", root_.string(), false),
            "Could not start gnome-disks: the target must be an absolute path");
}

}  // namespace
}  // namespace tw
