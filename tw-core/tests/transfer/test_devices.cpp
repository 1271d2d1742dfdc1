// Transfers between real file systems: tmpfs mounts, a FAT image on a loop device. These need
// root (a private mount namespace is made first, so nothing shows outside the test).
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "transfer_fixture.hpp"
#include "tw-core/tests/support/build_root.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/jobs.hpp"
#include "tw-core/transfer/plan.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The lambda behind the static runs once per process, so unshare is called at most one time and
// later calls get the stored answer. A refusal is stored as well: without root, or where unshare
// fails, each test of the fixture is skipped rather than tried again.
bool in_private_namespace() {
  static const bool ready = [] {
    if (::geteuid() != 0) return false;
    // A new mount namespace starts as a copy of the old one and keeps its propagation settings. If
    // "/" is shared, mounts made here would still spread back to the outside, which is why the
    // recursive MS_PRIVATE has to follow before anything is mounted.
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Inside a chroot "/" is no mount point; the namespace it runs in is private already.
    (void)::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return true;
  }();
  return ready;
}

// The string goes through a shell, which is what lets callers put settings such as TW_LIE=flip in
// front or join two commands with &&. It also means that paths put into it must hold no spaces or
// shell characters. The redirection is appended at the end, so in a joined command it covers only
// the last part.
int run_command(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  // A command killed by a signal gives -1, and one the shell cannot find gives 127. Callers
  // compare with 0 only, so a missing tool and a failing one count the same.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loop device holding the image, for FUSE drivers that serve block devices.
std::string attach_loop(const std::string& image) {
  // losetup picks the first free device, attaches the image and prints the device's path in one
  // step, so there is no gap between finding a free device and taking it.
  FILE* pipe = ::popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
  char device[64] = {};
  // Success is judged by whether a line was printed, not by the exit status. The line comes with
  // its newline, so "/dev/loop0\n" is trimmed to "/dev/loop0" below; no output gives an empty
  // string, which callers take as "no loop device".
  const bool ok = pipe != nullptr && std::fgets(device, sizeof device, pipe) != nullptr;
  if (pipe) ::pclose(pipe);
  std::string loop = ok ? device : "";
  while (!loop.empty() && loop.back() == '\n') loop.pop_back();
  return loop;
}

// Gives each test mounts inside its scratch folder and undoes them afterwards. Whatever a helper
// or a test mounts must be noted in mounts_, and whatever it attaches in loops_, because TearDown
// works from these two lists alone.
class Devices : public testing::ScratchTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here, so the base SetUp does not run. The framework still calls
    // TearDown after a skip, which is why that one looks at root_ before it calls its base.
    if (!in_private_namespace()) GTEST_SKIP() << "needs root for its own mounts";
    ScratchTest::SetUp();
  }
  void TearDown() override {
    // Newest first, so a mount made on top of or out of an earlier one goes before it: the bind
    // mounts "one" and "two" leave before the tmpfs "small" they show. MNT_DETACH takes a mount
    // out of the tree even while something still holds it open.
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    // This comes after the unmounting, since a loop device stays in use as long as its file system
    // is mounted.
    for (const std::string& loop : loops_) run_command("losetup -d " + loop);
    if (!root_.empty()) ScratchTest::TearDown();
  }
  // The size is the tmpfs limit in the kernel's own notation. Tests about free space pass a small
  // one, such as "256k", to make a drive that is too full without writing much.
  std::string mount_tmpfs(const std::string& name, const std::string& size = "64m") {
    fs::create_directories(path(name));
    const std::string options = "size=" + size;
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function returning void.
    // A failed mount therefore marks the test as failed, but the path is still noted and returned.
    EXPECT_EQ(::mount("none", path(name).c_str(), "tmpfs", 0, options.c_str()), 0);
    mounts_.push_back(path(name));
    return path(name);
  }
  // The folder `from` seen a second time at `to`.
  std::string bind_mount(const std::string& from, const std::string& to) {
    // Both names are relative to the scratch folder. Only the mount point is created here; the
    // folder to be shown must exist already.
    fs::create_directories(path(to));
    EXPECT_EQ(::mount(path(from).c_str(), path(to).c_str(), nullptr, MS_BIND, nullptr), 0);
    mounts_.push_back(path(to));
    return path(to);
  }
  // A FAT file system in an image file on a loop device; empty when the tools are missing. A
  // kernel without the driver (or without loop devices): the FUSE one, where there is one, serves
  // the image instead.
  std::string mount_image(const std::string& name, const std::string& mkfs, const std::string& type) {
    const std::string image = path(name + ".img");
    // truncate makes a sparse file, so the 64 MB are only its apparent size and take almost no
    // room until the file system writes to them.
    if (run_command("truncate -s 64M " + image) != 0 || run_command(mkfs + " " + image) != 0)
      return {};
    fs::create_directories(path(name));
    const std::string loop = attach_loop(image);
    // Noted before the mount is tried, so the device is detached at the end even when the mount
    // fails and the FUSE driver takes over.
    if (!loop.empty()) loops_.push_back(loop);
    if (loop.empty() || ::mount(loop.c_str(), path(name).c_str(), type.c_str(), 0, nullptr) != 0) {
      // Only FAT has this second way, and it needs both the FUSE device and the fusefat program.
      // That driver is handed the image file itself, so it also works where no loop device could
      // be had.
      if (type != "vfat" || !fs::exists("/dev/fuse") || run_command("command -v fusefat >/dev/null") != 0 ||
          run_command("fusefat -o rw+ " + image + " " + path(name).string()) != 0)
        return {};
    }
    mounts_.push_back(path(name));
    return path(name);
  }
  // Kept in the order of mounting, which TearDown relies on. A test that unmounts something itself
  // must take its entry out again.
  std::vector<std::string> mounts_;
  std::vector<std::string> loops_;
};

TEST_F(Devices, MoveAcrossDevicesRemovesTheSourceOnlyAfterEverythingIsDurable) {
  const std::string from = mount_tmpfs("a");
  const std::string to = mount_tmpfs("b");
  write("a/tree/one", pattern(100000));
  write("a/tree/sub/two", pattern(5000, 2));
  // The driver runs as a program of its own so that strace can record its system calls.
  // TW_BUILD_ROOT must be set in the environment, because a std::string cannot be built from the
  // null pointer getenv gives otherwise.
  const std::string driver = std::string(std::getenv("TW_BUILD_ROOT")) +
                             "/tw-core/tests/transfer/transfer-driver";
  const std::string log = path("strace.log");
  if (run_command("strace -V") != 0) TW_SKIP_UNLESS_IN_ROOT("strace is missing");
  // The -y option prints the path behind each file descriptor. Without it, a line for syncfs or
  // for unlinkat on an open folder would show just a number, and the searches below could not tell
  // source from destination. The -f option follows threads and child processes too.
  const int rc = run_command("strace -f -y -qq -e trace=syncfs,unlink,unlinkat,rmdir -o " + log + " " + driver +
                             " move quick " + to + " " + from + "/tree");
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(read("b/tree/one"), pattern(100000));
  EXPECT_EQ(read("b/tree/sub/two"), pattern(5000, 2));
  EXPECT_FALSE(fs::exists(path("a/tree")));

  // The copy is made durable by one sync of the destination's file system, before anything of
  // the source goes.
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Both positions are line numbers in the log, with -1 for "not seen yet"; hence a signed type
  // instead of size_t.
  std::ptrdiff_t first_source_removal = -1;
  std::ptrdiff_t last_sync = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool removal = line.find("unlink") != std::string::npos || line.find("rmdir") != std::string::npos;
    if (removal && line.find(from) != std::string::npos && first_source_removal < 0)
      first_source_removal = static_cast<std::ptrdiff_t>(i);
    if (line.find("syncfs(") != std::string::npos && line.find(to) != std::string::npos)
      last_sync = static_cast<std::ptrdiff_t>(i);
  }
  // These two checks come before the comparison because a missing sync would leave -1, which is
  // smaller than any line number and would pass it.
  ASSERT_GE(first_source_removal, 0) << "no removal seen";
  ASSERT_GE(last_sync, 0) << "the destination's file system was never synced";
  EXPECT_LT(last_sync, first_source_removal);
}

TEST_F(Devices, MoveAcrossDevicesKeepsWhatCouldNotBeCopied) {
  mount_tmpfs("a");
  mount_tmpfs("b");
  write("a/box/keep.txt", "k");
  // A named pipe holds no content that could be copied, so it is the item that must stay behind
  // while its neighbour moves.
  ASSERT_EQ(::mkfifo(path("a/box/pipe").c_str(), 0600), 0);
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  // The answer 1 agrees to a move across drives. With no such function set, the move is not
  // carried out, as the next test shows.
  run.move_question = [](const std::string&, const std::string&) -> std::uint8_t { return 1; };
  run.failure_prompt.on_failure = [](const ItemFailure&) { return kAnswerSkip; };
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Skip, uri("b")},
                               {uri("a/box")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_EQ(read("b/box/keep.txt"), "k");
  EXPECT_FALSE(fs::exists(path("a/box/keep.txt")));
  // The pipe stays where it was, and so does its folder.
  EXPECT_TRUE(fs::is_fifo(path("a/box/pipe")));
  // The summary is looked for among all lines, since the report may also hold a line for the pipe
  // itself.
  const bool summarised = std::ranges::any_of(result->report.failures, [](const std::string& line) {
    return line.find("1 item could not be moved and was kept at") != std::string::npos;
  });
  EXPECT_TRUE(summarised);
}

TEST_F(Devices, MoveAcrossDevicesWithoutConsentLeavesTheSource) {
  mount_tmpfs("a");
  mount_tmpfs("b");
  write("a/file", "f");
  // Neither move_question nor a failure prompt is set. The missing consent does not turn the whole
  // result into an error; it shows as one line in the report, with nothing written to the
  // destination.
  TransferRun run;
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Skip, uri("b")},
                               {uri("a/file")});
  ASSERT_TRUE(result);
  ASSERT_EQ(result->report.failures.size(), 1u);
  EXPECT_EQ(read("a/file"), "f");
  EXPECT_TRUE(names("b").empty());
}

// An item the person sends on as administrator goes to the destination that gives, moved by
// copying across drives without the question a plain move across drives asks.
TEST_F(Devices, AMoveSentOnAsAdministratorCopiesAcrossDrivesWithoutAsking) {
  mount_tmpfs("a");
  mount_tmpfs("elevated");
  write("a/file", "f");
  fs::create_directories(path("dst/file"));  // a folder of the file's name: the first attempt fails
  // move_question stays unset here as well. In the test above that alone keeps the file at its
  // source, so a successful move in this one shows that the question was not needed.
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  // A second tmpfs plays the destination reached as administrator. As it is a different file
  // system from the source, the retried move cannot be a rename.
  run.admin_address = [this](const std::string&) -> NodeResult<std::string> { return uri("elevated"); };
  std::vector<std::string> asked;
  run.failure_prompt.on_failure = [&](const ItemFailure& failure) {
    asked.push_back(failure.message);
    // As administrator, for this item; asked again, the item is skipped.
    return asked.size() == 1 ? FailureAnswer{1} : kAnswerSkip;
  };
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Replace, uri("dst")},
                               {uri("a/file")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
  // One question belongs to the first attempt, blocked by the folder dst/file. A second would mean
  // that the retry failed too, and it would have been answered with skip.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(read("elevated/file"), "f");
  EXPECT_FALSE(fs::exists(path("a/file")));
}

// Two mounts of one file system share its device number, yet the kernel renames nothing from
// one to the other: such moves go by copying, as between drives, on the request road and on
// the planned road the window takes.
TEST_F(Devices, MoveBetweenTwoMountsOfOneFileSystemCopiesThenRemoves) {
  // The eight cases are every combination of folder or file, replacing or not, and the request
  // road or the planned road.
  struct Case {
    const char* item;
    bool existing;
    bool planned;
  };
  const Case cases[] = {{"box", false, false}, {"file", false, false}, {"box", true, false},
                        {"file", true, false}, {"box", false, true},   {"file", false, true},
                        {"box", true, true},   {"file", true, true}};
  fs::create_directories(path("disk/left"));
  fs::create_directories(path("disk/right"));
  // The two bind mounts show sibling folders of one file system. A rename between them fails with
  // EXDEV although st_dev is equal on both sides, so comparing device numbers is not enough to
  // predict whether a rename will work.
  bind_mount("disk/left", "one");
  bind_mount("disk/right", "two");
  for (const Case& c : cases) {
    const std::string item = c.item;
    const std::string label = item + (c.existing ? " replacing" : "") + (c.planned ? " planned" : "");
    const bool folder = item == "box";
    write(folder ? "one/box/a.txt" : "one/file", "new");
    if (folder) write("one/box/sub/b.txt", "b");
    // For the folder, only a.txt is there beforehand. The existing box must then take in the new
    // sub/b.txt as well as have a.txt replaced.
    if (c.existing) write(folder ? "two/box/a.txt" : "two/file", "old");
    std::vector<std::string> failures;
    if (c.planned) {
      OperationContext context;
      // The replaced items go for good: this scratch mount has no Recycle Bin.
      context.delete_replaced = true;
      context.confirm = std::make_shared<const OperationContext::Confirm>(
          [](std::string_view, std::string_view) { return true; });
      auto plan = plan_transfer(TransferMode::Move, {uri("one/" + item)}, uri("two"), nullptr);
      ASSERT_TRUE(plan) << label << ": " << plan.error().message();
      // One answer for each conflict the plan found, so the list is empty when nothing exists at
      // the destination yet.
      std::vector<ConflictAnswer> answers(plan->conflicts.size(), ConflictAnswer::Replace);
      auto outcome = whole_transfer_job(context, *plan, answers, {});
      ASSERT_TRUE(outcome) << label << ": " << outcome.error().message();
      // Both roads end with a plain list of failure lines, so the checks after the branches hold
      // for either one.
      failures = outcome->report.report.failures;
    } else {
      TransferRun run;
      run.options = CopyOptions::create(0, CopyVerify::Quick);
      run.move_question = [](const std::string&, const std::string&) -> std::uint8_t { return 1; };
      const auto policy = c.existing ? ExistingItemPolicy::Replace : ExistingItemPolicy::Skip;
      auto result = transfer_items(run, {TransferMode::Move, policy, uri("two")}, {uri("one/" + item)});
      ASSERT_TRUE(result) << label << ": " << result.error().sentence;
      failures = result->report.failures;
    }
    EXPECT_TRUE(failures.empty()) << label << ": " << (failures.empty() ? "" : failures.front());
    EXPECT_EQ(read(folder ? "two/box/a.txt" : "two/file"), "new") << label;
    if (folder) {
      EXPECT_EQ(read("two/box/sub/b.txt"), "b") << label;
    }
    EXPECT_FALSE(fs::exists(path("one/" + item))) << label;
    // All cases share the same two mounts and names. Without this clearing, the planned "box" case
    // that expects an empty destination would meet the box left by an earlier one. On success the
    // source is already gone, and remove_all on a missing path simply does nothing.
    fs::remove_all(path("one/" + item));
    fs::remove_all(path("two/" + item));
  }
}

// Replacing across drives copies, then removes the original once the copy is in place.
TEST_F(Devices, MoveReplacingAcrossDevicesCopiesThenRemoves) {
  mount_tmpfs("a");
  mount_tmpfs("b");
  write("a/file", "new");
  write("b/file", "old");
  write("a/box/x", "new x");
  write("b/box/x", "old x");
  // This file has no counterpart in the source. It must survive, because replacing a folder merges
  // the new items into it instead of putting the new folder in place of the old.
  write("b/box/keep", "k");
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  run.move_question = [](const std::string&, const std::string&) -> std::uint8_t { return 1; };
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Replace, uri("b")},
                               {uri("a/file"), uri("a/box")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty())
      << (result->report.failures.empty() ? "" : result->report.failures.front());
  EXPECT_EQ(read("b/file"), "new");
  EXPECT_EQ(read("b/box/x"), "new x");
  EXPECT_EQ(read("b/box/keep"), "k");
  EXPECT_FALSE(fs::exists(path("a/file")));
  EXPECT_FALSE(fs::exists(path("a/box")));
  // Comparing the complete listing also catches a temporary copy or a set-aside original left next
  // to the two items.
  EXPECT_EQ(names("b"), (std::vector<std::string>{"box", "file"}));
}

// The same file seen through a bind mount is one entry: replacing it with itself is refused and
// the only copy stays.
TEST_F(Devices, MoveReplacingTheSameFileThroughABindMountIsRefused) {
  fs::create_directories(path("real"));
  // The file now has two paths with the same device and inode number. A check that compares paths
  // alone would take them for two files, and replacing one would then destroy the other.
  bind_mount("real", "seen");
  expect_no_self_replacement("seen");
}

// A permanent delete never goes into a drive mounted inside the tree: it deletes nothing when
// it sees the mount first, and the walk itself stops at it.
TEST_F(Devices, PermanentDeleteStopsAtAMountInsideTheTree) {
  write("tree/a.txt", "a");
  // The mount lies two levels down, so the top folder gives no sign of it; the delete has to look
  // through the tree to find it.
  mount_tmpfs("tree/sub/drive");
  write("tree/sub/drive/precious", "p");
  auto removed = node("tree").delete_permanently(nullptr, {});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(),
            "A drive or share is mounted at " + path("tree/sub/drive").string() +
                ", inside the item being deleted. Nothing was deleted. Unmount it first.");
  // The file outside the mount is checked too: it shows that the refusal came before the first
  // removal and not halfway through.
  EXPECT_EQ(read("tree/a.txt"), "a");
  // Here the mount point is the item to be deleted and not something inside it, which gives a
  // different message.
  auto top = node("tree/sub/drive").delete_permanently(nullptr, {});
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error().message(), path("tree/sub/drive").string() +
                                       " is where a drive or share is mounted, so it was not "
                                       "deleted. Unmount it first.");
  // This calls the walk directly. Afterwards only the file on the mounted drive is checked;
  // tree/a.txt is not, because the walk may have reached it before it came to the mount.
  auto walked = node("tree").delete_tree(std::nullopt);
  ASSERT_FALSE(walked);
  EXPECT_NE(walked.error().message().find("Deleting never goes into another drive"), std::string::npos)
      << walked.error().message();
  EXPECT_EQ(read("tree/sub/drive/precious"), "p");
}

// Moving a mounted drive's folder to the Recycle Bin says a drive is mounted there, as the
// permanent delete does, and leaves the drive and its files in place.
TEST_F(Devices, TrashingAMountPointSaysADriveIsMountedThere) {
  mount_tmpfs("stick");
  write("stick/precious", "p");
  // A mount point cannot be renamed away while something is mounted on it, so the refusal has to
  // name that cause for the person to be able to act on it.
  auto trashed = node("stick").trash(nullptr);
  ASSERT_FALSE(trashed);
  EXPECT_EQ(trashed.error().message(), path("stick").string() +
                                           " is where a drive or share is mounted, so it was not moved to the "
                                           "Recycle Bin. Unmount it first.");
  EXPECT_EQ(read("stick/precious"), "p");
}

TEST_F(Devices, ADriveThatVanishesGivesOneClearFailure) {
  mount_tmpfs("stick");
  write("src/box/a", pattern(600000));
  write("src/box/b", pattern(600000, 2));
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  bool pulled = false;
  run.progress = [&](const FileProgress& p) {
    // The drive is taken away once, at the first report of kind 0 with a count above zero, so the
    // transfer is already under way. Later reports return at once.
    if (pulled || p.kind != 0 || p.count == 0) return;
    pulled = true;
    ::umount2(path("stick").c_str(), MNT_DETACH);
    // The entry goes along with the mount, so TearDown does not unmount the same path again.
    // Taking the last one is right only because "stick" is the single mount of this test.
    mounts_.pop_back();
  };
  std::vector<std::string> asked;
  run.failure_prompt.on_failure = [&](const ItemFailure& failure) {
    asked.push_back(failure.message);
    return kAnswerSkip;
  };
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("stick")},
                               {uri("src/box")});
  // If no report had matched the condition above, the copy would have run undisturbed and the
  // checks below would say nothing about a lost drive.
  ASSERT_TRUE(pulled);
  ASSERT_TRUE(result) << result.error().sentence;
  ASSERT_FALSE(result->report.failures.empty());
  // The line names the folder "box", not the file being written: the loss of the drive is told
  // once for the whole item instead of file by file.
  EXPECT_EQ(result->report.failures[0], "box: A device which does not exist was specified.");
  EXPECT_EQ(read("src/box/a"), pattern(600000));
}

TEST_F(Devices, TooLittleFreeSpaceWritesNothing) {
  mount_tmpfs("small", "256k");
  // 1 << 20 is 1,048,576 bytes, four times the 256 KB the drive can hold.
  write("big", pattern(1 << 20));
  TransferRun run;
  std::vector<std::string> asked;
  run.failure_prompt.on_failure = [&](const ItemFailure& failure) {
    asked.push_back(failure.message);
    return kAnswerSkip;
  };
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("small")},
                               {uri("big")});
  // Although the prompt answers with skip, the transfer as a whole ends in an error. This differs
  // from the failures of single items, which leave a result with lines in its report.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, NodeError::Kind::NoSpace);
  EXPECT_NE(result.error().sentence.find("Not enough free space on small: 1.0 MB needed"),
            std::string::npos)
      << result.error().sentence;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(names("small").empty());
}

// A move between two mounts of one file system is a copy, so it needs the room a copy needs:
// short of it, nothing is written.
TEST_F(Devices, MoveBetweenTwoMountsOfOneFileSystemChecksTheFreeSpace) {
  // Of 512 KB, or 524,288 bytes, the 300,000 of the file leave at most 224,288. A rename would
  // need none of that, but a copy needs another 300,000 while the original is still there.
  mount_tmpfs("small", "512k");
  write("small/left/big", pattern(300000));
  fs::create_directories(path("small/right"));
  bind_mount("small/left", "one");
  bind_mount("small/right", "two");
  TransferRun run;
  run.move_question = [](const std::string&, const std::string&) -> std::uint8_t { return 1; };
  run.failure_prompt.on_failure = [](const ItemFailure&) { return kAnswerSkip; };
  auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Skip, uri("two")},
                               {uri("one/big")});
  // The text after << is evaluated only when the check fails, that is when there is a result, so
  // reaching into it is allowed here. The same holds for the calls of front() in other tests,
  // which run only when the list is not empty.
  ASSERT_FALSE(result) << (result->report.failures.empty() ? "" : result->report.failures.front());
  EXPECT_EQ(result.error().kind, NodeError::Kind::NoSpace);
  EXPECT_TRUE(result.error().sentence.starts_with("Not enough free space on two:")) << result.error().sentence;
  EXPECT_TRUE(names("two").empty());
  EXPECT_EQ(read("one/big"), pattern(300000));
}

TEST_F(Devices, FatDrivesGetStorableNamesNoLinksAndOldDates) {
  const std::string fat = mount_image("fat", "mkfs.vfat", "vfat");
  if (fat.empty()) TW_SKIP_UNLESS_IN_ROOT("no FAT tools or loop devices");
  write("src/box/a:b.txt", "colon");
  write("src/box/aux.c", "reserved");
  write("src/box/old.txt", "1970");
  // 86400 * 365 seconds after the epoch is 1 January 1971. The text "1970" in the file is only its
  // content and plays no part in the date.
  struct timespec old[2] = {{86400 * 365, 0}, {86400 * 365, 0}};
  ::utimensat(AT_FDCWD, path("src/box/old.txt").c_str(), old, 0);
  ::symlink("old.txt", path("src/box/link").c_str());
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  std::vector<std::uint8_t> kinds;
  // Kind 2 is the question about a link the drive cannot store, which is answered with skip. Other
  // kinds concern names: "a:b.txt" becomes "a_b.txt" for its forbidden colon, and "aux.c" becomes
  // "_aux.c" because the device name aux is reserved even with an ending.
  run.name_question = [&](const std::string&, std::uint8_t kind) -> std::uint8_t {
    kinds.push_back(kind);
    return kind == 2 ? static_cast<std::uint8_t>(NameAnswer::Skip)
                     : static_cast<std::uint8_t>(NameAnswer::RenameAll);
  };
  auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("fat")},
                               {uri("src/box")});
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
  // The transfer fills in the limits itself, from the drive it finds at the destination; the test
  // sets nothing of the kind.
  EXPECT_TRUE(run.limits.windows_names);
  EXPECT_EQ(read("fat/box/a_b.txt"), "colon");
  EXPECT_EQ(read("fat/box/_aux.c"), "reserved");
  // FAT cannot keep a date before 1980, so that copy is not refused for its date.
  EXPECT_EQ(read("fat/box/old.txt"), "1970");
  EXPECT_FALSE(fs::exists(path("fat/box/link")));
  // The link's absence alone could also come from silently dropping it. This makes sure that the
  // question was really put.
  EXPECT_NE(std::ranges::find(kinds, 2), kinds.end());
}


TEST_F(Devices, FuseDriversOfForeignFileSystemsGetTheirRules) {
  if (!fs::exists("/dev/fuse")) TW_SKIP_UNLESS_IN_ROOT("no FUSE");
  // The links field tells whether the file system can store symbolic links. It settles both the
  // limit expected below and whether the copy has to ask about the link.
  struct Case {
    std::string name, mkfs, mount, type;
    bool links;
  } cases[] = {
      {"ntfs", "mkntfs -Q -F", "ntfs-3g", "ntfs", true},
      {"exfat", "mkfs.exfat", "mount.exfat-fuse", "exfat", false},
  };
  // A driver that is missing only passes over its own row. The test counts as skipped just when no
  // row at all could be mounted.
  int mounted = 0;
  // The build root has every driver of the table: there each one must mount.
  const auto passed_over = [](const Case& c, const std::string& why) {
    if (testing_support::in_build_root()) ADD_FAILURE() << c.name << ": " << why << " in the build root";
  };
  for (const Case& c : cases) {
    const std::string image = path(c.name + ".img");
    if (run_command("command -v " + c.mount) != 0) {
      passed_over(c, c.mount + " is not installed");
      continue;
    }
    // The && keeps the formatting from running when the image could not be made. The message names
    // the formatting tool in either case.
    if (run_command("truncate -s 16M " + image + " && " + c.mkfs + " " + image) != 0) {
      passed_over(c, c.mkfs + " failed");
      continue;
    }
    const std::string loop = attach_loop(image);
    if (loop.empty()) {
      passed_over(c, "no loop device");
      continue;
    }
    // Noted before the driver starts, so the device is released even if the mount fails and the
    // loop goes on to the next row.
    loops_.push_back(loop);
    fs::create_directories(path(c.name));
    if (run_command(c.mount + " " + loop + " " + path(c.name).string()) != 0) {
      passed_over(c, c.mount + " could not mount");
      continue;
    }
    mounts_.push_back(path(c.name));
    ++mounted;
    // The type must come back under its plain name, such as "ntfs", although the kernel sees a
    // FUSE mount. The rules below are looked up by that name, so a generic answer would miss them.
    const auto type = mounted_fs_type(path(c.name).string());
    ASSERT_TRUE(type) << c.name;
    EXPECT_EQ(*type, c.type);
    const FsLimits limits = fs_limits(type);
    EXPECT_TRUE(limits.windows_names) << c.name;
    EXPECT_EQ(limits.links_storable, c.links) << c.name;

    // The copy asks about the link and a forbidden name, as on the kernel's own drivers.
    write("src-" + c.name + "/box/a?b", "q");
    // A date the drive may not be able to keep must not fail the copy's check.
    write("src-" + c.name + "/box/old.txt", "1975");
    // 157766400 seconds are 1826 days, the five years from 1970 to 1974 with the leap day of 1972,
    // so the date is 1 January 1975.
    struct timespec old[2] = {{157766400, 0}, {157766400, 0}};
    ::utimensat(AT_FDCWD, path("src-" + c.name + "/box/old.txt").c_str(), old, 0);
    ::symlink("a?b", path("src-" + c.name + "/box/link").c_str());
    TransferRun run;
    run.options = CopyOptions::create(0, CopyVerify::Quick);
    std::vector<std::uint8_t> kinds;
    run.name_question = [&](const std::string&, std::uint8_t kind) -> std::uint8_t {
      kinds.push_back(kind);
      return kind == 2 ? 2 : 1;  // skip links, rename all
    };
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri(c.name)},
                                 {uri("src-" + c.name + "/box")});
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_EQ(read(c.name + "/box/a_b"), "q") << c.name;
    EXPECT_EQ(read(c.name + "/box/old.txt"), "1975") << c.name;
    EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
    // This works in both directions: for exfat the question must have come, and for ntfs, which
    // stores links, it must not.
    EXPECT_EQ(std::ranges::find(kinds, 2) != kinds.end(), !c.links) << c.name;
  }
  if (mounted == 0) TW_SKIP_UNLESS_IN_ROOT("no FUSE driver could mount here");
}

TEST_F(Devices, VerificationCatchesStorageThatMisreports) {
  const std::string tool = std::string(std::getenv("TW_BUILD_ROOT")) + "/tw-core/tests/transfer/lying-fs";
  if (!fs::exists(tool) || !fs::exists("/dev/fuse")) TW_SKIP_UNLESS_IN_ROOT("no FUSE or no lying-fs");
  write("source.bin", pattern(300000));
  // Past a few MiB the digest is worked out on a thread of its own while the chunks move.
  write("long.bin", pattern(6 * 1024 * 1024 + 7));
  // The rows show what each level notices. Changed bytes pass Quick and are caught by Full,
  // because the flip happens only when the copy is read back. A wrong size passes Off and is
  // caught by Quick, as 300,000 + 1 bytes. A date ten seconds late is caught by Quick too. The
  // "none" rows make sure that an honest drive is not accused.
  struct Case {
    std::string lie;
    CopyVerify verify;
    std::string failure;  // empty: the copy is kept
    std::string source = "source.bin";
  } cases[] = {
      {"none", CopyVerify::Full, ""},
      {"flip", CopyVerify::Quick, ""},
      {"flip", CopyVerify::Full, "does not match the original"},
      {"grow", CopyVerify::Off, ""},
      {"grow", CopyVerify::Quick, "The copy is 300,001 bytes, but the original is 300,000 bytes"},
      {"shift", CopyVerify::Quick, "modification date does not match"},
      {"none", CopyVerify::Full, "", "long.bin"},
      {"flip", CopyVerify::Full, "does not match the original", "long.bin"},
  };
  int round = 0;
  for (const Case& c : cases) {
    // Each case needs a new mount, since the tool reads TW_LIE once when it starts. A separate
    // backing folder also keeps the copy of one case from being found as an existing item by the
    // next.
    const std::string name = "lie" + std::to_string(round++);
    fs::create_directories(path(name + "-backing"));
    fs::create_directories(path(name));
    // The tool goes to the background once it has mounted, so the command returns while the drive
    // keeps running. Unmounting it in TearDown ends that process.
    if (run_command("TW_LIE=" + c.lie + " " + tool + " " + path(name + "-backing").string() + " " +
                    path(name).string()) != 0)
      TW_SKIP_UNLESS_IN_ROOT("FUSE cannot mount here");
    mounts_.push_back(path(name));
    TransferRun run;
    run.options = CopyOptions::create(0, c.verify);
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri(name)},
                                 {uri(c.source)});
    ASSERT_TRUE(result) << result.error().sentence;
    SCOPED_TRACE(c.lie + " at level " + std::to_string(static_cast<int>(c.verify)) + " of " + c.source);
    if (c.failure.empty()) {
      EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
      // The check looks into the backing folder, behind the mount, where the tool's false answers
      // do not reach.
      EXPECT_TRUE(fs::exists(path(name + "-backing/" + c.source)));
    } else {
      // A copy that fails verification is one line in the report and not an error of the whole
      // transfer. The exact count also excludes a second complaint about the same file.
      ASSERT_EQ(result->report.failures.size(), 1u);
      EXPECT_NE(result->report.failures[0].find(c.failure), std::string::npos) << result->report.failures[0];
      EXPECT_NE(result->report.failures[0].find("Nothing was published."), std::string::npos);
      // Nothing under the final name, and no staging left behind.
      EXPECT_TRUE(names(name + "-backing").empty());
    }
  }
}

TEST_F(Devices, MoveOntoADriveThatFailsAtCloseKeepsTheSource) {
  const std::string tool = std::string(std::getenv("TW_BUILD_ROOT")) + "/tw-core/tests/transfer/lying-fs";
  if (!fs::exists(tool) || !fs::exists("/dev/fuse")) TW_SKIP_UNLESS_IN_ROOT("no FUSE or no lying-fs");
  // The drive takes every write and every fsync, and fails only the close of written files:
  // of all of them, or of those named "bad".
  struct Case {
    CopyVerify verify;
    bool folder;
  } cases[] = {
      {CopyVerify::Off, false},  {CopyVerify::Quick, false}, {CopyVerify::Full, false},
      {CopyVerify::Off, true},   {CopyVerify::Quick, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    const std::string name = "shut" + std::to_string(round);
    // The counter goes up only here, so the drive and the source of a case carry the same number:
    // shut0 with src0, then shut1 with src1.
    const std::string source = "src" + std::to_string(round++);
    SCOPED_TRACE(name + (c.folder ? " folder" : " file") + " at level " +
                 std::to_string(static_cast<int>(c.verify)));
    fs::create_directories(path(name + "-backing"));
    fs::create_directories(path(name));
    // With "bad" set, good.txt closes normally and only bad.txt fails, so the folder cases show
    // one file moving while its neighbour stays.
    if (run_command(std::string("TW_LIE=close TW_LIE_NAME=") + (c.folder ? "bad" : "") + " " + tool +
                    " " + path(name + "-backing").string() + " " + path(name).string()) != 0)
      TW_SKIP_UNLESS_IN_ROOT("FUSE cannot mount here");
    mounts_.push_back(path(name));
    const std::string item = c.folder ? source + "/box" : source + "/doc.bin";
    if (c.folder) {
      write(item + "/good.txt", "g");
      write(item + "/bad.txt", pattern(70000));
    } else {
      write(item, pattern(300000));
    }
    TransferRun run;
    run.options = CopyOptions::create(0, c.verify);
    // Consent is given, so the failed close is the only thing left that can keep the source in
    // place.
    run.move_question = [](const std::string&, const std::string&) -> std::uint8_t { return 1; };
    std::vector<std::string> asked;
    run.failure_prompt.on_failure = [&](const ItemFailure& failure) {
      asked.push_back(failure.label + ": " + failure.message);
      return kAnswerSkip;
    };
    auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Skip, uri(name)},
                                 {uri(item)});
    ASSERT_TRUE(result) << result.error().sentence;
    // A file asks once even though both its flush and its release fail. In the folder cases the
    // good file must not ask at all.
    ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    // This holds at level Off as well: the result of closing has to be looked at even when no
    // verification is wanted, because the source would otherwise be removed after a failed
    // write-back.
    EXPECT_NE(asked[0].find("when the copy was closed"), std::string::npos) << asked[0];
    ASSERT_FALSE(result->report.failures.empty());
    if (c.folder) {
      EXPECT_NE(asked[0].find("bad.txt"), std::string::npos) << asked[0];
      // What closed well moved; what did not stays, and nothing of it shows on the drive.
      EXPECT_EQ(read(item + "/bad.txt"), pattern(70000));
      EXPECT_FALSE(fs::exists(path(item + "/good.txt")));
      EXPECT_EQ(read(name + "-backing/box/good.txt"), "g");
      // The full listing shows that neither bad.txt nor a temporary file for it remains beside the
      // good one.
      EXPECT_EQ(names(name + "-backing/box"), std::vector<std::string>{"good.txt"});
    } else {
      EXPECT_EQ(read(item), pattern(300000));
      EXPECT_TRUE(names(name + "-backing").empty());
    }
  }
}

TEST_F(Devices, AttributesADriveCannotKeepAreReported) {
  const std::string tool = std::string(std::getenv("TW_BUILD_ROOT")) + "/tw-core/tests/transfer/lying-fs";
  if (!fs::exists(tool) || !fs::exists("/dev/fuse")) TW_SKIP_UNLESS_IN_ROOT("no FUSE or no lying-fs");
  write("tagged.txt", "t");
  // The length 3 counts the letters of "red" without a closing zero, and the flags 0 create the
  // attribute or replace it. File systems without user attributes refuse this, and then there is
  // nothing to lose in the copy.
  if (::setxattr(path("tagged.txt").c_str(), "user.colour", "red", 3, 0) != 0)
    TW_SKIP_UNLESS_IN_ROOT("no user attributes here");
  // This drive keeps bytes, modes and dates but no extended attributes.
  fs::create_directories(path("plain-backing"));
  fs::create_directories(path("plain"));
  // "none" matches no lie, so the tool only passes calls through. It has no handlers for extended
  // attributes, so setting one on this drive fails.
  if (run_command("TW_LIE=none " + tool + " " + path("plain-backing").string() + " " +
                  path("plain").string()) != 0)
    TW_SKIP_UNLESS_IN_ROOT("FUSE cannot mount here");
  mounts_.push_back(path("plain"));
  for (CopyVerify verify : {CopyVerify::Off, CopyVerify::Quick}) {
    // Each level copies into a folder of its own. In a shared one, the second copy would meet the
    // first under the same name and be skipped by the policy.
    const std::string folder = "plain/v" + std::to_string(static_cast<int>(verify));
    fs::create_directories(path(folder));
    TransferRun run;
    run.options = CopyOptions::create(0, verify);
    auto result = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri(folder)},
                                 {uri("tagged.txt")});
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_EQ(read(folder + "/tagged.txt"), "t");
    // The lost attribute is a notice, and it appears at both levels: the copy is kept and its
    // content is complete, but the person is told what is missing.
    ASSERT_EQ(result->notices.size(), 1u) << folder;
    EXPECT_EQ(result->notices[0],
              "tagged.txt: its permissions or other attributes, such as colour tags, could not be kept.");
  }
}

}  // namespace
}  // namespace tw
