#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "transfer_fixture.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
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
  std::string deep = "deep";
  for (int level = 0; level < kMaxFolderDepth + 3; ++level) deep += "/d";
  write(deep + "/bottom", "bottom");

  struct Case {
    std::string item;
    Measure sums;
    int folders;
  };
  // Each link counts as one item of no bytes, each hard link as its own file; a folder that
  // cannot be opened counts alone, the names of one that cannot be searched count without bytes.
  const Case cases[] = {
      {"top", {100 + 100 + 5000 + 1, 15}, 6},
      {"top/a.txt", {100, 1}, 0},
      {"top/to_folder", {0, 1}, 0},
      {"top/dangling", {0, 1}, 0},
      {"top/empty", {0, 1}, 1},
      {"top/fifo", {0, 1}, 0},
      {"top/locked", {0, 1}, 1},
      {"top/listed", {0, 2}, 1},
      {"top/missing", {0, 1}, 0},
      // Folders beyond the depth limit count as items without being listed.
      {"deep", {0, kMaxFolderDepth + 2}, kMaxFolderDepth + 1},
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

}  // namespace
}  // namespace tw
