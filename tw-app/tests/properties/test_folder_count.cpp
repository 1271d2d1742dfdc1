// The count of what folders hold: how results fold into the totals, how the totals read, and a
// real count written into a folder's General tab.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "tw-app/properties/folder_count.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// Checks how counts of folder contents become label text, first in plain functions and then with
// real counts of temporary trees. fold_count_result adds one result to the running totals, and
// count_totals_texts turns totals into three texts in the order size, size on disk, contents, the
// order in which start_folder_count takes its labels. Real counts report through the main loop, so
// those tests keep it turning, or hold it still on purpose, to decide when results arrive. This
// largest value serves the case where sums must stop instead of wrapping.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The number of items scanned is derived as files plus folders. The unreadable count is not set,
// so a case that needs it sets it afterwards.
SizeCount counted(std::uint64_t size, std::optional<std::uint64_t> disk, std::uint64_t files, std::uint64_t folders,
                  ScanOutcome outcome = ScanOutcome::Complete) {
  SizeCount c;
  c.size = size;
  c.size_on_disk = disk;
  c.files = files;
  c.folders = folders;
  c.items_scanned = files + folders;
  c.outcome = outcome;
  return c;
}

SizeCountResult failed() { return std::unexpected(SizeScanError{SizeScanError::Kind::NotADirectory, {}, {}}); }

TEST(FolderCount, ResultsFoldIntoTheTotals) {
  // Size without a single counted file or folder: 7 bytes, 4096 on disk and three entries that
  // could not be read.
  SizeCount unreadable_only = counted(7, 4096, 0, 0);
  unreadable_only.unreadable = 3;
  struct Case {
    const char* what;
    CountTotals start;
    SizeCountResult result;
    // Tells a folder counted alone from one in a selection. Alone, a failure leaves nothing to
    // show and the fold gives no totals; in a selection the totals so far are kept and marked
    // partial.
    bool lone;
    std::optional<CountTotals> expected;
  };
  // CountTotals lists its fields as disk known, size on disk, size, files, folders, partial, so
  // space on disk comes before size, the reverse of counted(). In the unreadable case 1 + 4096
  // gives 4097 on disk and 1 + 7 gives 8 bytes. When space on disk is unknown, the 100 already
  // summed stays but is flagged as not known.
  const Case cases[] = {
      {"complete lone folder", {}, counted(10, 8192, 2, 1), true, CountTotals{true, 8192, 10, 2, 1, false}},
      {"lone failure reads Unavailable", {}, failed(), true, std::nullopt},
      {"failure in a selection keeps the totals", {true, 4096, 5, 1, 0, false}, failed(), false,
       CountTotals{true, 4096, 5, 1, 0, true}},
      {"lone folder of only unreadable entries", {}, unreadable_only, true, std::nullopt},
      {"unreadable entries still add their size", {true, 1, 1, 1, 0, false}, unreadable_only, false,
       CountTotals{true, 4097, 8, 1, 0, true}},
      {"scan limit marks it partial", {}, counted(3, 3, 1, 0, ScanOutcome::ScanLimit), true,
       CountTotals{true, 3, 3, 1, 0, true}},
      {"unknown space on disk stays unknown", {true, 100, 1, 1, 0, false}, counted(3, std::nullopt, 1, 0), false,
       CountTotals{false, 100, 4, 2, 0, false}},
      {"sums saturate", {true, kMax - 1, kMax - 1, kMax, 0, false}, counted(5, 5, 5, 5), false,
       CountTotals{true, kMax, kMax, kMax, 5, false}},
  };
  for (const Case& c : cases) {
    const auto folded = fold_count_result(c.start, c.result, c.lone);
    ASSERT_EQ(folded.has_value(), c.expected.has_value()) << c.what;
    // Both sides are empty here, as the assertion above has shown, so there are no fields to
    // compare.
    if (!folded) continue;
    EXPECT_EQ(folded->disk_known, c.expected->disk_known) << c.what;
    EXPECT_EQ(folded->size_on_disk, c.expected->size_on_disk) << c.what;
    EXPECT_EQ(folded->size, c.expected->size) << c.what;
    EXPECT_EQ(folded->files, c.expected->files) << c.what;
    EXPECT_EQ(folded->folders, c.expected->folders) << c.what;
    EXPECT_EQ(folded->partial, c.expected->partial) << c.what;
  }
}

TEST(FolderCount, PartialTotalsReadAtLeastAndUnknownSpaceStaysEmpty) {
  const auto exact = count_totals_texts({true, 0, 0, 2, 1, false});
  EXPECT_EQ(exact[2], "2 Files, 1 Folders");
  // Searching backwards from position 0 can match just at the start of the text, so this asks
  // whether the text begins with the sign.
  EXPECT_EQ(exact[0].rfind("≥", 0), std::string::npos);
  const auto partial = count_totals_texts({false, 0, 10, 2, 1, true});
  EXPECT_EQ(partial[0].rfind("≥ ", 0), 0u) << partial[0];
  EXPECT_EQ(partial[1], "") << "an unknown size on disk gets no \"≥\"";
  EXPECT_EQ(partial[2], "≥ 2 Files, 1 Folders");
  SizeCount progress = counted(1, std::nullopt, 1, 0, ScanOutcome::Running);
  // Shows a running count on top of the totals so far. Running is not treated like ScanLimit,
  // which would mark the totals partial.
  const CountTotals shown = count_progress_totals({true, 10, 10, 1, 0, false}, progress);
  EXPECT_FALSE(shown.disk_known) << "a count that cannot tell the space on disk empties its label at once";
  EXPECT_FALSE(shown.partial) << "a running count is not partial";
}

TEST(FolderCount, CountsFoldersOneAfterAnotherAndStopsWhenCancelled) {
  char pattern[] = "/tmp/tw-folder-count-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // Folder a holds one subfolder and files of 5 and 3 bytes; folder b holds one file of 1 byte.
  fs::create_directories(dir / "a" / "sub");
  std::ofstream(dir / "a" / "one") << "12345";
  std::ofstream(dir / "a" / "sub" / "two") << "123";
  fs::create_directories(dir / "b");
  std::ofstream(dir / "b" / "three") << "1";

  // The labels sit in no window, so the test holds its own references until the counts are done.
  GtkLabel* size = GTK_LABEL(g_object_ref_sink(gtk_label_new("")));
  GtkLabel* disk = GTK_LABEL(g_object_ref_sink(gtk_label_new("")));
  GtkLabel* contains = GTK_LABEL(g_object_ref_sink(gtk_label_new("")));
  Cancellation token{adopt(g_cancellable_new())};
  // A selected file of 2 bytes comes in the starting totals.
  start_folder_count({"file://" + (dir / "a").string(), "file://" + (dir / "b").string()},
                     CountTotals{true, 0, 2, 1, 2, false}, {size, disk, contains}, token);
  EXPECT_STREQ(gtk_label_get_text(contains), "1 Files, 2 Folders") << "the starting totals show at once";
  // The start has 1 file and 2 folders, a and b themselves. The counts add 3 files and the folder
  // sub, which makes 4 files and 3 folders. The size is 2 + 5 + 3 + 1 = 11 bytes.
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(contains)) == "4 Files, 3 Folders"; }))
      << gtk_label_get_text(contains);
  EXPECT_EQ(gtk_label_get_text(size), format_size_with_bytes(11));

  Cancellation cancelled{adopt(g_cancellable_new())};
  g_cancellable_cancel(cancelled.cancellable.get());
  gtk_label_set_text(contains, "kept");
  start_folder_count({"file://" + (dir / "a").string()}, CountTotals{}, {size, disk, contains}, cancelled);
  // These turns do not block; they give a count that had started in spite of the cancelled token a
  // chance to write into the labels.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  // The text "kept" is replaced, so the starting totals are written even when the token is
  // cancelled beforehand.
  EXPECT_STREQ(gtk_label_get_text(contains), "0 Files, 0 Folders") << "only the starting totals, no count";

  GtkLabel* lone = GTK_LABEL(g_object_ref_sink(gtk_label_new("")));
  // The labels for space on disk and contents may be left null.
  start_folder_count({"file://" + (dir / "missing").string()}, CountTotals{}, {lone, nullptr, nullptr},
                     Cancellation{adopt(g_cancellable_new())});
  EXPECT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(lone)) == "Unavailable"; }));
  for (GtkLabel* label : {size, disk, contains, lone}) g_object_unref(label);
  fs::remove_all(dir);
}


// A folder big enough that the count sends progress: with the main loop busy until the count is
// over, its late progress arrives after the result and must not take the labels back to fewer.
TEST(FolderCount, ALateProgressSnapshotNeverReplacesTheFoldedTotals) {
  char pattern[] = "/tmp/tw-folder-count-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // Names of one file are quick to make and each costs the count a look.
  for (int f = 0; f < 400; ++f) {
    // 400 folders of 500 names make 200000 names to look at, while just 400 files are written.
    const fs::path folder = dir / "big" / std::to_string(f);
    fs::create_directories(folder);
    std::ofstream(folder / "0") << "x";
    for (int i = 1; i < 500; ++i) fs::create_hard_link(folder / "0", folder / std::to_string(i));
  }
  const std::string big = "file://" + (dir / "big").string();
  // The count must be slow enough here to send a snapshot while it runs.
  bool sent = false;
  const gint64 began = g_get_monotonic_time();
  // A first count runs directly in the test. It gives the totals to expect, so the test need not
  // know how hard links are counted, and the time a count takes here.
  const SizeCountResult whole =
      run_size_count(big, nullptr, [&](const SizeCount& c) { sent = sent || c.outcome == ScanOutcome::Running; });
  const gint64 took = g_get_monotonic_time() - began;
  ASSERT_TRUE(whole);
  if (!sent) GTEST_SKIP() << "the count finished before its first snapshot";

  GtkLabel* size = GTK_LABEL(g_object_ref_sink(gtk_label_new("")));
  GtkLabel* disk = GTK_LABEL(g_object_ref_sink(gtk_label_new("")));
  GtkLabel* contains = GTK_LABEL(g_object_ref_sink(gtk_label_new("")));
  const std::string all = format_file_folder_counts(whole->files, whole->folders);
  start_folder_count({big}, CountTotals{true, 0, 0, 0, 0, false}, {size, disk, contains},
                     Cancellation{adopt(g_cancellable_new())});
  // Start the count, then keep the main loop away until it surely ended.
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  // Both clocks are in microseconds: a count that took 200000 is given 1600000, which is 1.6
  // seconds. Progress and result then pile up while the loop stands still.
  g_usleep(gulong(took * 3 + 1000000));
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(contains)) == all; }));
  // The final text may appear before queued progress has been delivered, so the loop turns on and
  // the label is read once more.
  for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(gtk_label_get_text(contains), all);
  EXPECT_EQ(gtk_label_get_text(size), format_size_with_bytes(whole->size));
  for (GtkLabel* label : {size, disk, contains}) g_object_unref(label);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
