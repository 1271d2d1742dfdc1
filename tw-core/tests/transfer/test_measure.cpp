#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "transfer_fixture.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/limits.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Measure = std::pair<std::uint64_t, std::uint64_t>;

class Measuring : public testing::ScratchTest {
 protected:
  // Files, a hard link, links to a file, a folder and nowhere, an empty folder, a FIFO, a folder
  // that cannot be opened and one that can be listed but not searched.
  void make_tree() {
    write("top/a.txt", std::string(100, 'a'));
    ASSERT_EQ(::link(path("top/a.txt").c_str(), path("top/hard").c_str()), 0);
    fs::create_symlink("a.txt", path("top/to_file"));
    fs::create_symlink("sub", path("top/to_folder"));
    fs::create_symlink("nowhere", path("top/dangling"));
    fs::create_directories(path("top/empty"));
    write("top/sub/b.bin", std::string(5000, 'b'));
    write("top/sub/deeper/c", "c");
    ASSERT_EQ(::mkfifo(path("top/fifo").c_str(), 0600), 0);
    write("top/locked/x", std::string(10, 'x'));
    write("top/listed/y", std::string(7, 'y'));
    ASSERT_EQ(::chmod(path("top/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(path("top/listed").c_str(), 0444), 0);
  }

  struct Walked {
    NodeResult<Measure> sums;
    int ticks = 0;
  };
  template <typename Road>
  Walked walk(Road road, const std::string& relative, GCancellable* cancellable = nullptr) {
    Walked walked{Measure{}, 0};
    walked.sums = road(node(relative), 0, cancellable, [&] { ++walked.ticks; });
    return walked;
  }
};

TEST_F(Measuring, DescriptorWalkGivesGioSums) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  make_tree();
  // A file in the deepest folder that is listed counts; one further down does not.
  std::string deep = "deep";
  for (int level = 0; level < kMaxFolderDepth - 1; ++level) deep += "/d";
  write(deep + "/in", "in");
  for (int level = 0; level < 4; ++level) deep += "/d";
  write(deep + "/out", "out");

  struct Case {
    std::string item;
    Measure sums;
    int folders;
  };
  // Only regular files count: each hard link as its own file, nothing for links, folders, a
  // FIFO, or what cannot be opened or looked at.
  const Case cases[] = {
      {"top", {100 + 100 + 5000 + 1, 4}, 6},
      {"top/a.txt", {100, 1}, 0},
      {"top/to_folder", {0, 0}, 0},
      {"top/dangling", {0, 0}, 0},
      {"top/empty", {0, 0}, 1},
      {"top/fifo", {0, 0}, 0},
      {"top/locked", {0, 0}, 1},
      {"top/listed", {0, 0}, 1},
      {"top/missing", {0, 0}, 0},
      // Folders at depth 128 and below are not listed.
      {"deep", {2, 1}, kMaxFolderDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const Walked local = walk(measure_item, c.item);
    const Walked gio = walk(measure_gio_item, c.item);
    ASSERT_TRUE(local.sums) << local.sums.error().message();
    ASSERT_TRUE(gio.sums) << gio.sums.error().message();
    EXPECT_EQ(*local.sums, *gio.sums);
    EXPECT_EQ(*local.sums, c.sums);
    EXPECT_EQ(local.ticks, gio.ticks);
    EXPECT_EQ(local.ticks, c.folders);
  }
}

TEST_F(Measuring, CancellingStopsBothRoads) {
  make_tree();
  for (auto road : {&measure_item, &measure_gio_item}) {
    // Already cancelled, and cancelled from the tick of the first folder.
    for (bool from_tick : {false, true}) {
      SCOPED_TRACE(from_tick ? "from the tick" : "before");
      Ref<GCancellable> cancellable = adopt(g_cancellable_new());
      if (!from_tick) g_cancellable_cancel(cancellable.get());
      auto sums = road(node("top"), 0, cancellable.get(),
                       [&] { g_cancellable_cancel(cancellable.get()); });
      ASSERT_FALSE(sums);
      EXPECT_EQ(sums.error().kind, NodeError::Kind::Cancelled);
    }
  }
}

// The item counter of a copy's progress counts the files the copy writes: folders and links
// add nothing to its total.
TEST_F(Measuring, ACopysProgressCountsTheFilesItWrites) {
  write("src/tree/a.txt", "a");
  write("src/tree/sub/b.txt", "b");
  write("src/tree/sub/deeper/c.txt", "c");
  fs::create_directories(path("src/tree/empty"));
  fs::create_symlink("a.txt", path("src/tree/link"));
  fs::create_directories(path("dst"));
  TransferRun run;
  run.options = CopyOptions::create(0, CopyVerify::Quick);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> counted;
  run.progress = [&](const FileProgress& report) {
    if (report.items) counted.push_back(*report.items);
  };
  auto copied = transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("dst")},
                               {uri("src/tree")});
  ASSERT_TRUE(copied) << copied.error().sentence;
  EXPECT_EQ(read("dst/tree/sub/deeper/c.txt"), "c");
  ASSERT_FALSE(counted.empty());
  for (const auto& [done, total] : counted) EXPECT_EQ(total, 3u) << done;
  EXPECT_EQ(counted.back().first, 3u);
}

}  // namespace
}  // namespace tw
