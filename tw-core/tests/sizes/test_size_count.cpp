// The folder size counter on real trees, checked against `du -s --apparent-size -B1` and
// `find -type f`: links not followed, hard links counted once, a stop ends the count, and the
// refusals keep their sentences.
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tw-core/sizes/size_count.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using test::number_from_command;
using test::uri_of;

class SizeCounter : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-size-XXXXXX", nullptr);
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
  void TearDown() override { fs::remove_all(root_.parent_path()); }
  fs::path root_;
};

TEST_F(SizeCounter, BytesMatchDuAndFilesMatchFind) {
  std::atomic<bool> stop{false};
  int reports = 0;
  const auto count = count_folder_size(uri_of(root_), stop, nullptr, [&](const SizeCount&) { ++reports; });
  ASSERT_TRUE(count) << count.error().sentence;
  EXPECT_EQ(count->outcome, ScanOutcome::Complete);
  EXPECT_EQ(count->logical_bytes, number_from_command("du -s --apparent-size -B1 '" + root_.string() + "'"));
  // find counts a hard-linked file under each name, as a file listing does.
  EXPECT_EQ(count->files, number_from_command("find '" + root_.string() + "' -type f | wc -l"));
  EXPECT_GE(reports, 1) << "the first entry reports at once";
}

TEST_F(SizeCounter, StopsRefusalsAndMissingFolders) {
  std::atomic<bool> stop{true};
  const auto stopped = count_folder_size(uri_of(root_), stop, nullptr, {});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, SizeCountError::Kind::Cancelled);
  stop = false;
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  EXPECT_EQ(count_folder_size(uri_of(root_), stop, cancellable, {}).error().kind, SizeCountError::Kind::Cancelled);
  g_object_unref(cancellable);

  const auto file = count_folder_size(uri_of(root_ / "one.txt"), stop, nullptr, {});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().sentence, "Select a directory, not a file or symbolic link.");
  const auto link = count_folder_size(uri_of(root_ / "link-to-a"), stop, nullptr, {});
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().sentence, "Select a directory, not a file or symbolic link.");
  const auto missing = count_folder_size(uri_of(root_ / "nothing"), stop, nullptr, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, SizeCountError::Kind::Other);
  EXPECT_FALSE(missing.error().sentence.empty());
  EXPECT_EQ(check_size_scan_request("smb://server/"),
            std::optional<std::string>("Open or select a share first, not the whole SMB server."));
  EXPECT_EQ(check_size_scan_request("smb://server/share"), std::nullopt);
}

TEST_F(SizeCounter, AsyncCountReportsOnTheCallersContext) {
  std::optional<SizeCountResult> result;
  bool progress_on_main = true;
  GThread* main_thread = g_thread_self();
  run_size_count_async(uri_of(root_), nullptr, std::make_shared<std::atomic<bool>>(false),
                       [&](SizeCount count) {
                         progress_on_main = progress_on_main && g_thread_self() == main_thread;
                         EXPECT_EQ(count.outcome, ScanOutcome::Scanning);
                       },
                       [&](SizeCountResult r) { result = std::move(r); });
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!result && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result);
  EXPECT_TRUE(progress_on_main);
  EXPECT_EQ((*result)->logical_bytes, number_from_command("du -s --apparent-size -B1 '" + root_.string() + "'"));
}

}  // namespace
}  // namespace tw
