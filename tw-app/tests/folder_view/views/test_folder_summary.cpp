// The folder summaries of the item views' tooltips: names, a size counted within its limits, and
// the folders never read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/cell_tooltips.hpp"
#include "tw-app/folder_view/cells/folder_summary.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

// Checks the text a folder's tooltip shows and how it is gathered. summarize_folder reads a folder
// directly and stops at a cancel flag or its own limits. folder_summary_for is the asynchronous
// way: the first ask starts a scan and returns nothing, and later asks return nothing until the
// result is kept. Tests therefore poll it while the main loop runs. The kept summaries are shared
// by the process, so tests drop them when done.
TEST(FolderSummary, ListsFirstNamesAndSizeOnceScanned) {
  std::string dir = make_temp_dir();
  std::string box = dir + "/box";
  mkdir(box.c_str(), 0700);
  // Made in falling order, so the rising names expected below can't come from the order of
  // creation. Nine folders also exceed the seven names a line holds.
  for (int i = 9; i >= 1; --i) mkdir((box + "/sub" + std::to_string(i)).c_str(), 0700);
  write_file(box + "/sub1/inner.bin", std::string(100, 'i'));
  write_file(box + "/b.txt", std::string(20, 'b'));
  write_file(box + "/a.txt", std::string(10, 'a'));
  write_file(box + "/.hidden", "h");
  symlink("/etc/passwd", (box + "/link").c_str());
  mkdir((dir + "/empty").c_str(), 0700);

  GtkWidget* asker = g_object_ref_sink(gtk_label_new(""));
  std::string uri = file_uri(box);
  EXPECT_FALSE(folder_summary_for(uri, asker)) << "the first ask only starts the scan";
  EXPECT_FALSE(folder_summary_for(uri, asker)) << "one scan per address, still pending";
  std::optional<FolderSummary> summary;
  ASSERT_TRUE(wait_until([&] { return (summary = folder_summary_for(uri, asker)).has_value(); }));
  EXPECT_EQ(summary->state, FolderSummary::State::SizeUnknown) << "the link leaves the size incomplete";
  std::vector<std::string> lines = folder_summary_lines(*summary);
  // No size line appears while the size is unknown, so the folders come first here.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Folders: sub1, sub2, sub3, sub4, sub5, sub6, sub7, ...");
  EXPECT_EQ(lines[1], "Files: a.txt, b.txt, link");

  // Without the link the count can finish, and the same folder now yields a size.
  unlink((box + "/link").c_str());
  std::atomic<bool> go{false};
  FolderSummary measured = summarize_folder(box, go);
  EXPECT_EQ(measured.state, FolderSummary::State::SizeKnown);
  // The sum is 100 for inner.bin, 20 for b.txt, 10 for a.txt and 1 for .hidden. The file inside
  // sub1 counts, so the count descends, while the folders themselves add nothing.
  EXPECT_EQ(measured.size, 131u) << "hidden files count toward the size";
  EXPECT_EQ(folder_summary_lines(measured)[0], "Size: " + format_size_compact(131));
  // The flag is raised before the call, so the count is cancelled from the start.
  std::atomic<bool> stop{true};
  EXPECT_EQ(summarize_folder(box, stop).state, FolderSummary::State::SizeUnknown)
      << "a cancelled size is no size";
  EXPECT_EQ(folder_summary_lines(summarize_folder(dir + "/empty", go)),
            (std::vector<std::string>{"Empty folder"}));
  EXPECT_EQ(summarize_folder(dir + "/missing", go).state, FolderSummary::State::Unreadable);
  g_object_unref(asker);
  drop_folder_summaries();
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Only the count's own limits bound a size, however long the count takes. The clock moves by
// the case's step whenever the count reads it (about twice per entry).
TEST(FolderSummary, ASizeIsCountedUpToTheCountsOwnLimits) {
  std::string dir = make_temp_dir();
  struct Case {
    int files;
    std::chrono::milliseconds step;
    FolderSummary::State state;
  };
  const std::vector<Case> cases = {
      {750, std::chrono::milliseconds(1), FolderSummary::State::SizeKnown},  // a second and a half
      {40, std::chrono::seconds(301), FolderSummary::State::SizeUnknown},    // past the count's time
  };
  int made = 0;
  for (const Case& c : cases) {
    const std::string box = dir + "/box" + std::to_string(made++);
    mkdir(box.c_str(), 0700);
    for (int i = 0; i < c.files; ++i) write_file(box + "/f" + std::to_string(i), "x");
    // Shared through a pointer so that every copy of the clock advances the same counter.
    auto ticks = std::make_shared<std::atomic<int>>(0);
    const auto origin = std::chrono::steady_clock::now();
    const auto step = c.step;
    // The first read gives the origin and each later one a step more. 750 files at two reads each
    // pass about 1.5 seconds; 40 files at 301 seconds a read pass over six hours, with no real
    // waiting.
    const MonotonicClock clock = [ticks, origin, step] { return origin + step * ticks->fetch_add(1); };
    std::atomic<bool> go{false};
    const FolderSummary summary = summarize_folder(box, go, clock);
    EXPECT_EQ(summary.state, c.state) << c.files << " files, clock read " << *ticks << " times";
    if (c.state == FolderSummary::State::SizeKnown) {
      // Each file holds one byte, so the size equals the number of files.
      EXPECT_EQ(summary.size, static_cast<std::uint64_t>(c.files));
    }
    EXPECT_EQ(summary.files.size(), 7u) << "the names are given whatever became of the size";
  }
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The cell that asked is unbound (the view shows the items anew): its folder's scan goes on, and
// the next ask finds the summary.
TEST(FolderSummary, AScanOutlivesTheCellThatAskedForIt) {
  drop_folder_summaries();
  PaneFixture f;
  mkdir((f.dir + "/box").c_str(), 0700);
  write_file(f.dir + "/box/a.txt", "a");
  mkdir((f.dir + "/other").c_str(), 0700);
  write_file(f.dir + "/other/b.txt", "b");
  f.open(GridMode{GridMode::Kind::Icons, 9});
  TwFileCell* cell = cell_named(GTK_WIDGET(f.pane), "box");
  ASSERT_NE(cell, nullptr);
  const std::string box = file_uri(f.dir + "/box"), other = file_uri(f.dir + "/other");
  EXPECT_FALSE(folder_summary_for(box, GTK_WIDGET(cell)));
  // Going to tiles and back makes the view bind its items anew. The old cell pointer is not used
  // after this; a label does the asking from here on.
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Tiles, 0});
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, 9});
  ASSERT_TRUE(wait_until([&] { return cell_named(GTK_WIDGET(f.pane), "box") != nullptr; }));
  // A scan asked for later has ended, and so, on the same workers, has the first.
  GtkWidget* asker = g_object_ref_sink(gtk_label_new(""));
  EXPECT_FALSE(folder_summary_for(other, asker));
  ASSERT_TRUE(wait_until([&] { return folder_summary_for(other, asker).has_value(); }));
  // The condition never holds, so this only keeps the main loop running for a while, letting a
  // late result arrive.
  wait_until([] { return false; }, 300);
  // Asked exactly once, outside any wait: had the scan been dropped, this call would start
  // another, and polling would then hide the loss.
  const std::optional<FolderSummary> kept = folder_summary_for(box, asker);
  ASSERT_TRUE(kept) << "the unbound cell's scan was dropped, so this asks anew";
  EXPECT_EQ(kept->files, (std::vector<std::string>{"a.txt"}));
  g_object_unref(asker);
  drop_folder_summaries();
}

TEST(FolderSummary, TheThirtyThirdFolderEvictsTheOldestAndItsLateResult) {
  drop_folder_summaries();
  std::string dir = make_temp_dir();
  GtkWidget* asker = g_object_ref_sink(gtk_label_new(""));
  std::vector<std::string> uris;
  // 32 summaries are kept, so asking for the folder with index 32 pushes out index 0, the oldest.
  for (int i = 0; i < 33; ++i) {
    const std::string folder = dir + "/f" + std::to_string(i);
    mkdir(folder.c_str(), 0700);
    write_file(folder + "/a.txt", "a");
    uris.push_back(file_uri(folder));
    EXPECT_FALSE(folder_summary_for(uris.back(), asker));
  }
  ASSERT_TRUE(wait_until([&] { return folder_summary_for(uris.back(), asker).has_value(); }));
  wait_until([] { return false; }, 300);  // every worker has answered
  // Has to come before the ask for the first folder, which takes a place again and could push this
  // one out.
  EXPECT_TRUE(folder_summary_for(uris[1], asker).has_value()) << "the second stays";
  EXPECT_FALSE(folder_summary_for(uris[0], asker)) << "the first was evicted: its result was dropped, it asks anew";
  g_object_unref(asker);
  drop_folder_summaries();
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A FUSE mount (bindfs) of a real folder: tooltips never read through it, while a picture
// chosen as an icon there shows as one on a local disk does.
TEST(FolderSummary, FuseFoldersAreNeverReadButAPictureNamedThereShows) {
  GLibPtr<char> bindfs{g_find_program_in_path("bindfs")};
  if (!bindfs) TW_SKIP_UNLESS_IN_ROOT("bindfs is missing");
  std::string dir = make_temp_dir();
  const std::string real = dir + "/real", mounted = dir + "/mounted";
  mkdir(real.c_str(), 0700);
  mkdir(mounted.c_str(), 0700);
  mkdir((real + "/box").c_str(), 0700);
  write_file(real + "/box/a.txt", "a");
  write_png(real + "/pic.png", 64);
  int status = 0;
  const std::string mount = std::string(bindfs.get()) + " --no-allow-other '" + real + "' '" + mounted + "'";
  // Two separate failures: the spawn call returns false when the program can't be started, whereas
  // a mount that was refused shows only in the status.
  if (!g_spawn_command_line_sync(mount.c_str(), nullptr, nullptr, &status, nullptr) || status != 0) {
    (void)!system(("rm -rf '" + dir + "'").c_str());
    TW_SKIP_UNLESS_IN_ROOT("no FUSE mount here");
  }
  // Both paths lead to the same files, so any difference below comes from the mount.
  EXPECT_TRUE(path_is_remote_mount(mounted.c_str()));
  EXPECT_FALSE(path_is_remote_mount(real.c_str()));

  GtkWidget* asker = g_object_ref_sink(gtk_label_new(""));
  std::optional<FolderSummary> over_fuse, local;
  EXPECT_FALSE(folder_summary_for(file_uri(mounted + "/box"), asker));
  EXPECT_FALSE(folder_summary_for(file_uri(real + "/box"), asker));
  // Unreadable is an answer too, so the wait ends for the mounted folder as well, and its state is
  // checked afterwards.
  ASSERT_TRUE(wait_until([&] {
    over_fuse = folder_summary_for(file_uri(mounted + "/box"), asker);
    local = folder_summary_for(file_uri(real + "/box"), asker);
    return over_fuse && local;
  }));
  EXPECT_EQ(over_fuse->state, FolderSummary::State::Unreadable) << "no names, no size through FUSE";
  EXPECT_EQ(local->files, (std::vector<std::string>{"a.txt"}));

  Ref<GdkTexture> through_fuse, direct;
  // Counts callbacks, not textures: a load that fails still ends the wait and is reported by its
  // own check.
  int answers = 0;
  load_custom_icon_async(file_uri(mounted + "/pic.png"), nullptr, [&](Ref<GdkTexture> t) { through_fuse = t; ++answers; });
  load_custom_icon_async(file_uri(real + "/pic.png"), nullptr, [&](Ref<GdkTexture> t) { direct = t; ++answers; });
  ASSERT_TRUE(wait_until([&] { return answers == 2; }));
  EXPECT_TRUE(through_fuse) << "a picture named on a FUSE mount shows";
  EXPECT_TRUE(direct);

  g_object_unref(asker);
  drop_folder_summaries();
  // Unmounting has to come before the removal, since a mount point in use can't be deleted and rm
  // would reach the real files through it. The first tool found is used, and the older name is
  // tried only when fusermount3 is absent.
  for (const char* tool : {"fusermount3", "fusermount"}) {
    GLibPtr<char> path{g_find_program_in_path(tool)};
    if (!path) continue;
    (void)g_spawn_command_line_sync((std::string(path.get()) + " -u '" + mounted + "'").c_str(), nullptr, nullptr,
                                    &status, nullptr);
    break;
  }
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tw
