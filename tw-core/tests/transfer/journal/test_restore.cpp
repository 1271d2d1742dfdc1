// Restoring Recycle Bin items through GVfs's trash:/// on the test's private bus: to their
// original place, beside or over an item that holds their name, by original path, and the
// roads that carry out a whole plan with its answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "tw-core/tests/support/fresh_process.hpp"
#include "tw-core/tests/support/thread_names.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::ScratchTest;

class Restore : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
    GFileInfo* info =
        g_file_query_info(root.get(), "standard::type", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info == nullptr) GTEST_SKIP() << "no trash:/// (GVfs) on this bus";
    g_object_unref(info);
  }
  // Recycles a file and gives its trash: URI.
  // The bin's listing learns of a new item a moment later: an item recycled from a name the bin
  // already holds is the one that was not there before.
  std::string recycle(const std::string& rel) {
    const std::string before = bin_uri_of(path(rel).string(), 1);
    const GioNode n = node(rel);
    EXPECT_TRUE(n.trash(nullptr)) << rel;
    return bin_uri_of(path(rel).string(), 40, before);
  }
  std::string bin_uri_of(const std::string& original, int attempts = 40, const std::string& older = {}) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
      GFileEnumerator* e = g_file_enumerate_children(
          root.get(), "standard::name,trash::orig-path,trash::deletion-date",
          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
      std::string found;
      std::int64_t latest = -1;
      for (GFileInfo* info = nullptr;
           e && (info = g_file_enumerator_next_file(e, nullptr, nullptr)); g_object_unref(info)) {
        const char* orig = g_file_info_get_attribute_byte_string(info, "trash::orig-path");
        GDateTime* when = g_file_info_get_deletion_date(info);
        const std::int64_t t = when ? g_date_time_to_unix(when) : 0;
        if (when) g_date_time_unref(when);
        if (orig && original == orig && t >= latest) {
          GFile* child = g_file_enumerator_get_child(e, info);
          gchar* uri = g_file_get_uri(child);
          found = uri;
          g_free(uri);
          g_object_unref(child);
          latest = t;
        }
      }
      if (e) g_object_unref(e);
      if (!found.empty() && found != older) return found;
      g_usleep(50'000);
    }
    return {};
  }
  OperationContext context_;
};

TEST_F(Restore, BackToTheOriginalPlaceEvenWhenItsFolderIsGone) {
  write("gone/deeper/note.txt", "note");
  const std::string item = recycle("gone/deeper/note.txt");
  ASSERT_FALSE(item.empty());
  fs::remove_all(path("gone"));
  auto restored = restore_item(item, "", context_);
  ASSERT_TRUE(restored) << restored.error().sentence;
  EXPECT_EQ(*restored, uri("gone/deeper/note.txt"));
  EXPECT_EQ(read("gone/deeper/note.txt"), "note");
}

TEST_F(Restore, ATakenNameLeavesTheItemInTheBin) {
  write("a/x.txt", "old");
  const std::string item = recycle("a/x.txt");
  write("a/x.txt", "new");
  auto restored = restore_item(item, "", context_);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().kind, FileOpError::Kind::Exists);
  EXPECT_EQ(restored.error().sentence,
            "An item named “x.txt” already exists in its original folder. It was left in the "
            "Recycle Bin.");
  EXPECT_FALSE(bin_uri_of(path("a/x.txt")).empty());
  EXPECT_EQ(read("a/x.txt"), "new");
}

TEST_F(Restore, TheWriteGuardCanKeepAnItemInTheBin) {
  write("g/kept.txt", "kept");
  const std::string item = recycle("g/kept.txt");
  context_.write_guard = std::make_shared<const OperationContext::WriteGuard>(
      [](std::string_view) -> std::optional<NodeError> {
        return NodeError::failed("Previous-version locations are read-only in Tidewell.");
      });
  auto restored = restore_item(item, "", context_);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().sentence, "Previous-version locations are read-only in Tidewell.");
  EXPECT_FALSE(fs::exists(path("g/kept.txt")));
  EXPECT_FALSE(bin_uri_of(path("g/kept.txt")).empty());
}

// A folder goes back in one step, so the guard has to see every place of its tree first; a
// part it cannot see keeps the folder in the bin.
TEST_F(Restore, TheWriteGuardSeesTheWholeTreeOfAFolder) {
  struct Case {
    const char* name;
    bool locked_subfolder;  // a subfolder nobody can list
    FileOpError::Kind kind;
  } cases[] = {{"deep", false, FileOpError::Kind::Other},
               {"locked", true, FileOpError::Kind::PermissionDenied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = std::string(c.name) + "/tree";
    write(top + "/sub/inner.txt", "inner");
    fs::create_directories(path(top + "/shut"));
    if (c.locked_subfolder) ::chmod(path(top + "/shut").c_str(), 0);
    const std::string item = recycle(top);
    ASSERT_FALSE(item.empty());
    const std::string refused = uri(top + "/sub/inner.txt");
    context_.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&](std::string_view location) -> std::optional<NodeError> {
          if (!c.locked_subfolder && location == refused)
            return NodeError::failed("Previous-version locations are read-only in Tidewell.");
          return std::nullopt;
        });
    auto restored = restore_item(item, "", context_);
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error().kind, c.kind) << restored.error().sentence;
    EXPECT_FALSE(fs::exists(path(top)));
    EXPECT_FALSE(bin_uri_of(path(top)).empty());
    if (c.locked_subfolder) {
      // Opened again for the bin's own clean-up.
      const Ref<GFile> file = adopt(g_file_new_for_uri(item.c_str()));
      GFileInfo* info = g_file_query_info(file.get(), "standard::target-uri",
                                          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
      ASSERT_NE(info, nullptr);
      const Ref<GFile> stored = adopt(g_file_new_for_uri(g_file_info_get_attribute_string(
          info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI)));
      g_object_unref(info);
      GLibPtr<char> stored_path{g_file_get_path(stored.get())};
      ::chmod((fs::path(stored_path.get()) / "shut").c_str(), 0700);
    }
  }
}

TEST_F(Restore, OnlyWholeBinItemsAreRestored) {
  for (const std::string& uri : {std::string("trash:///folder/inner"), this->uri("plain")}) {
    auto r = restore_item(uri, "", context_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().sentence,
              "Only whole items in the Recycle Bin can be restored or deleted there.");
  }
}

TEST_F(Restore, KeepingBothTakesTheNextFreeNumber) {
  write("k/report.txt", "recycled");
  const std::string item = recycle("k/report.txt");
  write("k/report.txt", "existing");
  write("k/report (2).txt", "two");
  const TransferEntry entry{2, 0, item, ""};
  const NameConflict conflict{{}, {}, item, uri("k/report.txt")};
  auto restored = restore_keeping_both(entry, conflict, context_);
  ASSERT_TRUE(restored) << restored.error().sentence;
  EXPECT_EQ(*restored, uri("k/report (3).txt"));
  EXPECT_EQ(read("k/report (3).txt"), "recycled");
  EXPECT_EQ(read("k/report.txt"), "existing");
}

TEST_F(Restore, OverTheOriginalReplacesInPlaceAndDropsTheInfoFile) {
  write("o/f.txt", "recycled");
  const std::string item = recycle("o/f.txt");
  write("o/f.txt", "existing");
  const TransferEntry entry{2, 0, item, ""};
  const Ref<GFile> target = adopt(g_file_new_for_path(path("o/f.txt").c_str()));
  auto restored = restore_over_original(entry, target.get(), context_);
  ASSERT_TRUE(restored) << restored.error().sentence;
  EXPECT_EQ(read("o/f.txt"), "recycled");
  EXPECT_TRUE(bin_uri_of(path("o/f.txt")).empty());
  const fs::path info_dir = fs::path(g_get_user_data_dir()) / "Trash" / "info";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(info_dir, ec)) {
    std::ifstream in(e.path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text.find("Path=" + path("o/f.txt").string()), std::string::npos) << e.path();
  }
}

TEST_F(Restore, ByOriginalPathTheLastDeletedWins) {
  write("p/same.txt", "first");
  (void)recycle("p/same.txt");
  g_usleep(1'100'000);  // deletion dates have whole seconds
  write("p/same.txt", "second");
  (void)recycle("p/same.txt");
  const std::string wanted = path("p/same.txt");
  auto report = restore_trashed_items(std::span(&wanted, 1), 0, context_);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->failures.empty());
  EXPECT_EQ(report->settled, std::vector<std::string>{uri("p/same.txt")});
  EXPECT_EQ(read("p/same.txt"), "second");
  const std::string missing = path("p/never.txt");
  auto none = restore_trashed_items(std::span(&missing, 1), 0, context_);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->failures,
            std::vector<std::string>{"never.txt: It is no longer in the Recycle Bin."});
}

// Undoing a delete lists the bin with its watch already running, and once the items are back
// makes the bin's back end forget them on a thread of its own. The watch lasts as long as the
// process, so the case runs alone in a fresh one; and it is looked for when the item is about
// to be written back, after the bin was listed and before the forgetting, which would start
// the watch too, only later.
TEST_F(Restore, ByOriginalPathTheBinIsWatchedAndForgetsWhatWentBack) {
  constexpr const char* kAlone = "TW_TEST_BIN_RESTORE_ALONE";
  if (!testing::in_fresh_process(kAlone)) return testing::run_alone_in_fresh_process(kAlone);
  write("w/undone.txt", "undone");
  ASSERT_FALSE(recycle("w/undone.txt").empty());
  ASSERT_FALSE(testing_support::thread_names().contains("recycle-bin-wat")) << "watched before the undo";
  std::vector<bool> watched_at_write;
  context_.write_guard = std::make_shared<const OperationContext::WriteGuard>([&](std::string_view) {
    watched_at_write.push_back(testing_support::thread_names().contains("recycle-bin-wat"));
    return std::optional<NodeError>{};
  });
  const std::string wanted = path("w/undone.txt");
  const std::string item = bin_uri_of(wanted);
  // A view of the bin open from before the restore: its watch hears each item that leaves.
  struct Left {
    std::string item;
    bool gone = false;
  } left{item};
  const Ref<GFile> bin = adopt(g_file_new_for_uri("trash:///"));
  const Ref<GFileMonitor> open_view =
      adopt(g_file_monitor_directory(bin.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
  ASSERT_TRUE(open_view);
  g_signal_connect(open_view.get(), "changed",
                   G_CALLBACK(+[](GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event, gpointer data) {
                     auto* l = static_cast<Left*>(data);
                     GLibPtr<char> uri{g_file_get_uri(file)};
                     if ((event == G_FILE_MONITOR_EVENT_DELETED || event == G_FILE_MONITOR_EVENT_MOVED_OUT) &&
                         l->item == uri.get())
                       l->gone = true;
                   }),
                   &left);
  testing_support::ThreadNameSampler sampler;
  auto report = restore_trashed_items(std::span(&wanted, 1), 0, context_);
  const std::set<std::string> seen = sampler.stop();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->settled, std::vector<std::string>{uri("w/undone.txt")});
  ASSERT_FALSE(watched_at_write.empty()) << "the write back was never checked";
  EXPECT_TRUE(watched_at_write.front()) << "the bin was listed before its watch ran";
  EXPECT_TRUE(seen.contains("recycle-bin-for"));
  // What a person sees of it: the bin open from before drops the item's row, and the bin's own
  // listing no longer holds it.
  EXPECT_EQ(read("w/undone.txt"), "undone");
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!left.gone && g_get_monotonic_time() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  EXPECT_TRUE(left.gone) << "the open bin was never told that " << item << " left";
  EXPECT_EQ(bin_uri_of(wanted), "") << "the bin still lists the restored item";
}

TEST_F(Restore, RoadsCollectTakenNamesAndCarryOutAnswersKeepBothFirst) {
  write("r/free.txt", "free");
  write("r/taken.txt", "taken-old");
  write("r/twice.txt", "twice-1");
  const std::string free_item = recycle("r/free.txt");
  const std::string taken_item = recycle("r/taken.txt");
  const std::string twice_1 = recycle("r/twice.txt");
  g_usleep(1'100'000);
  write("r/twice.txt", "twice-2");
  const std::string twice_2 = recycle("r/twice.txt");
  write("r/taken.txt", "taken-new");
  write("r/twice.txt", "twice-existing");

  TransferPlan plan;
  plan.mode = TransferMode::Move;
  plan.entries = {{0, 0, free_item, ""}, {0, 0, taken_item, ""}};
  RestoreOutcome outcome = restore_all_body(context_, plan, {}, false);
  EXPECT_EQ(outcome.taken, std::vector<std::string>{taken_item});
  EXPECT_TRUE(outcome.report.failures.empty());
  EXPECT_EQ(read("r/free.txt"), "free");

  // The window turns the taken names into conflicts and answers them.
  TransferPlan answers_plan;
  answers_plan.mode = TransferMode::Move;
  answers_plan.conflicts = {{{}, {}, twice_1, uri("r/twice.txt")},
                            {{}, {}, taken_item, uri("r/taken.txt")},
                            {{}, {}, twice_2, uri("r/twice.txt")}};
  answers_plan.entries = {{2, 0, twice_1, ""}, {2, 1, taken_item, ""}, {2, 2, twice_2, ""}};
  const auto groups = plan_recycle_bin_restore(answers_plan);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].indices, (std::vector<std::size_t>{0, 1, 2}));
  context_.delete_replaced = true;
  const std::vector<ConflictAnswer> answers = {ConflictAnswer::Replace, ConflictAnswer::KeepBoth,
                                               ConflictAnswer::Replace};
  outcome = restore_answers_body(context_, answers_plan, answers, std::move(outcome), false);
  EXPECT_TRUE(outcome.report.failures.empty()) << outcome.report.failures.front();
  EXPECT_EQ(read("r/taken (2).txt"), "taken-old");
  EXPECT_EQ(read("r/taken.txt"), "taken-new");
  // Only the later of the two items answered Replace for one name was carried out.
  EXPECT_EQ(read("r/twice.txt"), "twice-2");
  EXPECT_FALSE(bin_uri_of(path("r/twice.txt")).empty());
  EXPECT_EQ(outcome.replaced, std::vector<std::string>{uri("r/twice.txt")});
}

TEST_F(Restore, ReplacingThroughTheBinKeepsTheExistingItemRestorable) {
  write("b/doc.txt", "recycled");
  const std::string item = recycle("b/doc.txt");
  write("b/doc.txt", "existing");
  TransferPlan plan;
  plan.mode = TransferMode::Move;
  plan.conflicts = {{{}, {}, item, uri("b/doc.txt")}};
  plan.entries = {{2, 0, item, ""}};
  context_.delete_replaced = false;
  const std::vector<ConflictAnswer> answers = {ConflictAnswer::Replace};
  RestoreOutcome outcome = restore_answers_body(context_, plan, answers, {}, false);
  EXPECT_TRUE(outcome.report.failures.empty()) << outcome.report.failures.front();
  EXPECT_EQ(read("b/doc.txt"), "recycled");
  EXPECT_EQ(outcome.recycled_for_replace, std::vector<std::string>{path("b/doc.txt").string()});
  EXPECT_FALSE(bin_uri_of(path("b/doc.txt")).empty());
}

// A Replace whose restore fails after the existing item went to the bin puts that item back,
// and the window hears of the failure line then, before the next Replace is carried out.
TEST_F(Restore, AFailedReplacementPutsTheExistingItemBackAndSaysSoAtOnce) {
  write("n/two.txt", "recycled-two");
  const std::string two = recycle("n/two.txt");
  write("n/doc.txt", "existing");
  write("n/two.txt", "existing-two");
  std::vector<std::pair<ItemFailure, std::string>> told;  // with n/two.txt as it was then
  context_.on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure& f) {
    told.emplace_back(f, read("n/two.txt"));
    return kAnswerSkip;
  });
  TransferPlan plan;
  plan.mode = TransferMode::Move;
  // The first item is gone from the bin by the time its answer is carried out.
  plan.conflicts = {{{}, {}, "trash:///never-there.txt", uri("n/doc.txt")},
                    {{}, {}, two, uri("n/two.txt")}};
  plan.entries = {{2, 0, "trash:///never-there.txt", ""}, {2, 1, two, ""}};
  context_.delete_replaced = false;
  const std::vector<ConflictAnswer> answers = {ConflictAnswer::Replace, ConflictAnswer::Replace};
  RestoreOutcome outcome = restore_answers_body(context_, plan, answers, {}, false);
  EXPECT_EQ(read("n/doc.txt"), "existing");
  EXPECT_EQ(read("n/two.txt"), "recycled-two");
  ASSERT_EQ(outcome.report.failures.size(), 1u);
  EXPECT_EQ(outcome.report.failures[0].rfind("doc.txt: ", 0), 0u) << outcome.report.failures[0];
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first.label, outcome.report.failures[0]);
  EXPECT_EQ(told[0].first.message, outcome.report.failures[0]);
  EXPECT_EQ(told[0].first.failure_class, 7);
  EXPECT_EQ(told[0].second, "existing-two");
}

TEST_F(Restore, AFileIsNeverReplacedByAFolder) {
  fs::create_directories(path("f/thing"));
  const std::string item = recycle("f/thing");
  write("f/thing", "a file now");
  TransferPlan plan;
  plan.conflicts = {{{.is_folder = true}, {.is_folder = false}, item, uri("f/thing")}};
  plan.entries = {{2, 0, item, ""}};
  const std::vector<ConflictAnswer> answers = {ConflictAnswer::Replace};
  RestoreOutcome outcome = restore_answers_body(context_, plan, answers, {}, false);
  ASSERT_EQ(outcome.report.failures.size(), 1u);
  EXPECT_NE(outcome.report.failures[0].find("cannot be replaced. It was left in the Recycle Bin."),
            std::string::npos);
  EXPECT_EQ(read("f/thing"), "a file now");
}

// A folder on another drive takes bin items too: they are copied there and leave the bin once
// the copies are complete.
TEST_F(Restore, IntoAFolderOfAnotherDriveCopiesThenRemovesFromTheBin) {
  std::string pattern = "/dev/shm/tw-restore-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm to write in";
  const fs::path other = pattern;
  struct stat here{}, there{};
  const bool apart = ::stat(path("").c_str(), &here) == 0 && ::stat(other.c_str(), &there) == 0 &&
                     here.st_dev != there.st_dev;
  if (!apart) {
    fs::remove_all(other);
    GTEST_SKIP() << "the scratch folder is on /dev/shm's file system";
  }
  write("d/plain.txt", "plain");
  write("d/box/inner/deep.txt", "deep");
  struct Case {
    const char* name;
    const char* checked;
    const char* content;
  };
  for (const Case& c : {Case{"plain.txt", "plain.txt", "plain"}, Case{"box", "box/inner/deep.txt", "deep"}}) {
    SCOPED_TRACE(c.name);
    const std::string item = recycle(std::string("d/") + c.name);
    ASSERT_FALSE(item.empty());
    auto restored = restore_item(item, GioNode::from_path(other).uri(), context_);
    ASSERT_TRUE(restored) << restored.error().sentence;
    EXPECT_EQ(*restored, GioNode::from_path(other / c.name).uri());
    std::ifstream in(other / c.checked);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
    EXPECT_TRUE(bin_uri_of(path(std::string("d/") + c.name)).empty());
  }
  fs::remove_all(other);
}

}  // namespace
}  // namespace tw
