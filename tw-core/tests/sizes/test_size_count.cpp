// The size count on real trees, checked against `du` and `find`: links not followed, hard links
// counted once, snapshot collections and mounts left out, its limits and clock, cancelling, and
// a wide tree counted with one folder open at a time.
#include <gtest/gtest.h>
#include <glib.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tw-core/sizes/size_count.hpp"
#include "tw-core/tests/support/descriptor_limit.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using test::number_from_command;
using test::uri_of;

// Counts small real trees in a temporary folder and compares sizes, item numbers and outcomes with
// shell commands or with sums known from the setup. The tests go through run_size_count, or call
// count_sizes directly to supply their own provider, clock, limits or sink. The fixture builds the
// same tree before each test and removes it afterwards, so tests may add folders freely. One test
// counts in a forked child with its own mounts, and the last one receives its results through the
// main loop.
const MonotonicClock kSystemClock = [] { return std::chrono::steady_clock::now(); };

// The tree holds 4 folders, 5 file names for 4 inodes, and 2 symbolic links, 11 items in all. The
// distinct files add up to 1000 + 70000 + 1 + 0 = 71001 bytes.
class SizeCounter : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-size-XXXXXX", nullptr);
    // The tree is a child of the temporary folder, which is why TearDown removes the parent path.
    root_ = fs::path(dir) / "tree";
    g_free(dir);
    fs::create_directories(root_ / "a" / "deep" / "deeper");
    fs::create_directories(root_ / "b");
    std::ofstream(root_ / "one.txt") << std::string(1000, 'x');
    std::ofstream(root_ / "a" / "two.bin") << std::string(70000, 'y');
    std::ofstream(root_ / "a" / "deep" / "deeper" / "three") << "3";
    std::ofstream(root_ / "b" / "empty");
    fs::create_hard_link(root_ / "a" / "two.bin", root_ / "b" / "again.bin");
    fs::create_symlink(root_ / "a", root_ / "link-to-a");
    fs::create_symlink("/usr", root_ / "b" / "outside");
  }
  // remove_all deletes symbolic links without following them, so the link to /usr costs nothing
  // outside the tree.
  void TearDown() override { fs::remove_all(root_.parent_path()); }
  // Each call makes a new provider, so no state carries over from one count to the next.
  SizeCountResult count(const std::string& location, SizeCountLimits limits = {}, GCancellable* c = nullptr,
                        const SizeCountSink& sink = {}) {
    LocalSizeProvider provider({});
    return count_sizes(provider, kSystemClock, limits, location, c, sink);
  }
  fs::path root_;
};

TEST_F(SizeCounter, BytesMatchDuAndFilesCountEachInodeOnce) {
  int reports = 0;
  const auto counted = run_size_count(uri_of(root_), nullptr, [&](const SizeCount&) { ++reports; });
  ASSERT_TRUE(counted) << counted.error().message();
  // The two links are left out, so the count is not complete.
  EXPECT_EQ(counted->outcome, ScanOutcome::Excluded);
  EXPECT_EQ(counted->excluded, 2u);
  // Both names of the hard link print the same inode and size, so sort -u merges them into one row
  // before awk adds the sizes and wc counts the rows.
  const std::string files = "find '" + root_.string() + "' -type f -printf '%i %s\\n' | sort -u";
  EXPECT_EQ(counted->size, number_from_command(files + " | awk '{s+=$2} END {print s}'"));
  EXPECT_EQ(counted->files, number_from_command(files + " | wc -l")) << "the hard link counts once";
  EXPECT_EQ(counted->folders, 4u);
  // Items scanned counts names, not inodes: the second hard link and the two excluded links are
  // included, giving 4 + 5 + 2.
  EXPECT_EQ(counted->items_scanned, 11u);
  ASSERT_TRUE(counted->size_on_disk.has_value());
  EXPECT_TRUE(counted->finished_at.has_value());
  EXPECT_EQ(counted->location, uri_of(root_));
  EXPECT_GE(reports, 1) << "the final snapshot";
}

TEST_F(SizeCounter, SmallTrees) {
  fs::create_directories(root_ / "x" / "one" / "sub");
  std::ofstream(root_ / "x" / "one" / "sub" / "f1") << "12";
  std::ofstream(root_ / "x" / "one" / "sub" / "f2") << "345";
  const auto empty = count(uri_of(root_ / "b" / "none"));
  ASSERT_FALSE(empty);
  fs::create_directories(root_ / "e");
  const auto nothing = count(uri_of(root_ / "e"));
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->outcome, ScanOutcome::Complete);
  // For an empty folder the space on disk is a known 0, which differs from the unset value that
  // stands for unknown.
  EXPECT_EQ(nothing->size_on_disk, std::optional<std::uint64_t>(0));
  EXPECT_EQ(nothing->files + nothing->folders + nothing->items_scanned + nothing->size, 0u);
  const auto one = count(uri_of(root_ / "x" / "one"));
  ASSERT_TRUE(one);
  // The starting folder is not counted itself: sub is the one folder, and with f1 and f2 it makes
  // 3 items and 2 + 3 bytes.
  EXPECT_EQ(one->folders, 1u);
  EXPECT_EQ(one->files, 2u);
  EXPECT_EQ(one->items_scanned, 3u);
  EXPECT_EQ(one->size, 5u);

  // An ordinary directory with this name is enough to be left out, so the rule goes by name and
  // needs no ZFS.
  fs::create_directories(root_ / "x" / "one" / ".zfs");
  const auto snap = count(uri_of(root_ / "x" / "one"));
  EXPECT_EQ(snap->excluded, 1u);
  EXPECT_EQ(snap->outcome, ScanOutcome::Excluded);

  struct Refusal {
    std::string location;
    SizeScanError::Kind kind;
  };
  // A link to a folder is refused as a starting point too, so links are not followed even at the
  // root of a count.
  for (const auto& r : {Refusal{uri_of(root_ / "one.txt"), SizeScanError::Kind::NotADirectory},
                        Refusal{uri_of(root_ / "link-to-a"), SizeScanError::Kind::NotADirectory},
                        Refusal{"smb://server/", SizeScanError::Kind::WholeSmbServer},
                        Refusal{uri_of(root_ / "nothing"), SizeScanError::Kind::System}}) {
    const auto refused = run_size_count(r.location, nullptr, {});
    ASSERT_FALSE(refused) << r.location;
    EXPECT_EQ(refused.error().kind, r.kind) << r.location;
  }
  EXPECT_EQ(check_size_scan_request("smb://server/"),
            std::optional<std::string>("Open or select a share first, not the whole SMB server."));
  EXPECT_EQ(check_size_scan_request("smb://server/share"), std::nullopt);
}

TEST_F(SizeCounter, LimitsTheClockAndCancelling) {
  SizeCountLimits few;
  few.max_items = 2;
  EXPECT_EQ(count(uri_of(root_), few)->outcome, ScanOutcome::ScanLimit);
  EXPECT_EQ(count(uri_of(root_), few)->items_scanned, 2u);

  // A clock that jumps a minute at every reading: the limit is met between folders first.
  auto now = std::chrono::steady_clock::time_point{};
  // Every reading moves the time on, so how soon a limit is met depends on how often the count
  // looks at the clock, not on the speed of the machine.
  const MonotonicClock jumping = [&] { return now += std::chrono::minutes(1); };
  LocalSizeProvider provider({});
  SizeCountLimits five;
  five.max_items = 1'000'000;
  five.max_duration = std::chrono::minutes(3);
  const auto timed = count_sizes(provider, jumping, five, uri_of(root_), nullptr, {});
  ASSERT_TRUE(timed);
  EXPECT_TRUE(timed->outcome == ScanOutcome::TimeLimit || timed->outcome == ScanOutcome::ScanLimit);
  five.max_duration = std::chrono::minutes(1);
  EXPECT_EQ(count_sizes(provider, jumping, five, uri_of(root_), nullptr, {})->outcome, ScanOutcome::TimeLimit);

  GCancellable* cancellable = g_cancellable_new();
  // Cancelling before the start gives an error and no count. Cancelling midway, as below, gives a
  // count whose outcome is Cancelled.
  g_cancellable_cancel(cancellable);
  const auto before = count(uri_of(root_), {}, cancellable);
  ASSERT_FALSE(before) << "cancelled at the first look";
  EXPECT_TRUE(before.error().cancelled());
  // The same object is used again below and would otherwise still be cancelled from the start.
  g_cancellable_reset(cancellable);
  // The item views' sink cancels at the first snapshot after its time.
  auto start = std::chrono::steady_clock::time_point{};
  // Steps of 150 milliseconds let the time for a snapshot come within a few readings, so the sink
  // gets to run on this tiny tree.
  const MonotonicClock slow = [&] { return start += std::chrono::milliseconds(150); };
  const auto stopped = count_sizes(provider, slow, {}, uri_of(root_), cancellable,
                                   [&](const SizeCount&) { g_cancellable_cancel(cancellable); });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->outcome, ScanOutcome::Cancelled);
  g_object_unref(cancellable);
}

// A provider that hides the space on disk, as some GIO back ends do.
class NoDiskSpace final : public SizeProvider {
 public:
  std::string description() const override { return "test"; }
  std::expected<SizeEntry, ActionError> stat(const std::string& l, GCancellable* c) override {
    return local_.stat(l, c);
  }
  std::expected<void, ActionError> list(const std::string& l, GCancellable* c, const SizeVisitor& v,
                                        std::optional<FileId> id) override {
    // Entries arrive as const, so the space on disk is cleared on a copy. The visitor's return
    // value is passed back unchanged, which keeps its control over the listing.
    return local_.list(l, c, [&](const SizeEntry& e) {
      SizeEntry copy = e;
      copy.allocated_size.reset();
      return v(copy);
    }, id);
  }
  LocalSizeProvider local_{{}};
};

TEST_F(SizeCounter, WithoutDiskSpaceTheSizeStaysExact) {
  NoDiskSpace provider;
  const auto counted = count_sizes(provider, kSystemClock, {}, uri_of(root_ / "a"), nullptr, {});
  ASSERT_TRUE(counted);
  // Missing space on disk must leave the total unset, not 0, while the logical size stays exact at
  // 70000 + 1.
  EXPECT_FALSE(counted->size_on_disk.has_value());
  EXPECT_EQ(counted->size, 70001u);
}

// Walkers once held a descriptor per pending folder: a wide tree ran the process out of them.
TEST_F(SizeCounter, AWideTreeNeedsOneFolderOpenAtATime) {
  for (int i = 0; i < 300; ++i) {
    fs::create_directories(root_ / "wide" / std::to_string(i));
    std::ofstream(root_ / "wide" / std::to_string(i) / "f") << "ab";
  }
  // With 300 folders side by side and a limit of 40 descriptors, holding one for each pending
  // folder would fail long before the end.
  testing::DescriptorLimit low(40);
  ASSERT_TRUE(low);
  const auto counted = count(uri_of(root_ / "wide"));
  // The limit is lifted before the asserts, because a failing assert leaves the test at once.
  low.restore();
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->outcome, ScanOutcome::Complete);
  EXPECT_EQ(counted->size, 600u);
  EXPECT_EQ(counted->folders, 300u);
}

// A folder bind-mounted inside itself, in a mount namespace of the test's own: the mount table
// leaves it out, and a table that missed it still meets the folder only once (by its device
// and inode), so nothing is counted twice.
TEST_F(SizeCounter, AFolderBoundInsideItselfIsCountedOnce) {
  fs::create_directories(root_ / "a" / "loop");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Both ids are read before unshare: in a new user namespace without a mapping, these calls no
  // longer return the outer ids that the map files need.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  // The namespaces are entered in a child so that the test process keeps its own mounts. The child
  // has a single thread after fork, which unshare requires for a new user namespace.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    // Sends one text to the parent and ends the child on the spot. _exit skips the rest of the
    // test, so TearDown does not run in the child and delete the tree under the parent.
    auto say = [&](const std::string& text) {
      (void)!write(pipe_fds[1], text.data(), text.size());
      _exit(0);
    };
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) say("skip unshare");
    auto write_file = [](const char* path, const std::string& text) {
      std::ofstream out(path);
      out << text;
      // The kernel refuses a bad mapping when the data is written, so the stream is flushed before
      // its state is read.
      return static_cast<bool>(out.flush());
    };
    // An unprivileged process has to deny setgroups before it may write gid_map.
    write_file("/proc/self/setgroups", "deny");
    if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      say("skip maps");
    // Mounts are made private through the whole tree first, so the bind below does not spread to
    // other namespaces.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) say("skip private");
    const std::string a = (root_ / "a").string();
    if (mount(a.c_str(), (root_ / "a" / "loop").c_str(), nullptr, MS_BIND, nullptr) != 0) say("skip bind");
    std::ostringstream out;
    const auto table = run_size_count(uri_of(root_ / "a"), nullptr, {});
    // This provider is given no mount table, so the loop can be noticed only by meeting the same
    // device and inode again.
    LocalSizeProvider blind({});
    const auto missed = count_sizes(blind, kSystemClock, {}, uri_of(root_ / "a"), nullptr, {});
    for (const auto* c : {&table, &missed}) {
      if (!*c) out << "error ";
      else out << (*c)->size << " " << (*c)->excluded << " ";
    }
    say(out.str());
  }
  // The parent must close its copy of the writing end, or the read loop below would never see the
  // end of the data.
  close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (text.starts_with("skip")) GTEST_SKIP() << "no mount namespace here (" << text << ")";
  // Both ways must agree: 70000 + 1 bytes, with the loop folder as the one excluded item. Counting
  // through the loop would give a larger size.
  EXPECT_EQ(text, "70001 1 70001 1 ") << "size and excluded, by the mount table and by identity";
}

TEST_F(SizeCounter, AsyncCountReportsOnTheCallersContext) {
  std::optional<SizeCountResult> result;
  bool progress_on_main = true;
  GThread* main_thread = g_thread_self();
  // Progress reports carry the outcome Scanning; the final outcome arrives through the second
  // callback.
  run_size_count_async(uri_of(root_), nullptr,
                       [&](SizeCount count) {
                         progress_on_main = progress_on_main && g_thread_self() == main_thread;
                         EXPECT_EQ(count.outcome, ScanOutcome::Scanning);
                       },
                       [&](SizeCountResult r) { result = std::move(r); });
  // The callbacks run while this thread turns the default main context, so the loop keeps
  // iterating until the result is there or 20 seconds have gone by.
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!result && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
  // The first check tells that the callback came at all, the second that the count succeeded; both
  // are needed before the value is read.
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result);
  EXPECT_TRUE(progress_on_main);
  EXPECT_EQ((*result)->size, 71001u);
  // The stored measurement keeps the logical size and the 4 distinct files, so the second name of
  // the hard link is not counted here either.
  const SizeMeasurement kept = size_measurement_of(**result);
  EXPECT_EQ(kept.logical_bytes, 71001u);
  EXPECT_EQ(kept.files, 4u);
  EXPECT_TRUE(kept.taken_at.has_value());
}

}  // namespace
}  // namespace tw
