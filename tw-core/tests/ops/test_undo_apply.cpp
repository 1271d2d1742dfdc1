// Undo carried out on real items: the Recycle Bin is GVfs's on the test's private bus.
#include "tw-core/ops/undo_apply.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "tw-core/ops/folder_groups.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Each test works on scratch files plus a real bin. The context carries the question and the
// guard, and `asked` records the failures put to the user.
class UndoApply : public testing::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
    GError* error = nullptr;
    // Querying the bin's root shows whether a backend for it is running. If not, skipping in SetUp
    // also keeps the test body from running.
    GFileInfo* info =
        g_file_query_info(root.get(), "standard::type", G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (info == nullptr) GTEST_SKIP() << "no trash:/// (GVfs) on this bus: " << error->message;
    g_object_unref(info);
  }
  // Answers in turn, the last one again and again.
  void answer_with(std::vector<FailureAnswer> answers) {
    // The list is copied into the callback, and the index comes from the number of questions so
    // far: with two answers, questions 1, 2 and 3 get entries 0, 1 and 1. The list must not be
    // empty.
    context.on_failure = std::make_shared<const OperationContext::OnFailure>(
        [this, answers](const ItemFailure& failure) {
          asked.push_back(failure);
          return answers[std::min(asked.size(), answers.size()) - 1];
        });
  }
  bool in_place(const std::string& relative) const { return fs::exists(path(relative)); }
  OperationContext context;
  std::vector<ItemFailure> asked;
};

TEST_F(UndoApply, CreatedItemsGoToTheBinOrArePermanentlyDeletedAndTheRedoFindsOnlyTheBinOnes) {
  for (const char* name : {"a", "b", "c"}) write(name, name);
  const UndoStep copies{undo::Copies{{uri("a"), uri("b"), uri("c")}}};
  // The second argument names what is deleted for good, here "c". The others go to the bin, and
  // 4242 is written into the redo as its time.
  const auto result = undo_created_items_body(copies, {uri("c")}, 4242, context);
  EXPECT_EQ(result.report.failures, Strings{});
  for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(in_place(name)) << name;
  ASSERT_TRUE(result.redo);
  const auto* trashed = std::get_if<undo::Trashed>(&result.redo->value);
  ASSERT_NE(trashed, nullptr);
  EXPECT_EQ(trashed->trashed_at, 4242);
  // The names go in descending order.
  EXPECT_EQ(trashed->paths, (Strings{path("b"), path("a")}));

  // Redo: the items come back from the bin by their paths.
  const UndoStep redo{undo::Trashed{trashed->paths, *unix_time_now() - 60}};
  const OperationReport back = undo_single_step_body(redo, context);
  EXPECT_EQ(back.failures, Strings{});
  EXPECT_EQ(read("a"), "a");
  EXPECT_EQ(read("b"), "b");
  EXPECT_FALSE(in_place("c"));

  // Nothing created: nothing changes, nothing reported.
  const auto none = undo_created_items_body(UndoStep{undo::Copies{}}, {}, 1, context);
  EXPECT_EQ(none.report.settled, Strings{});
  EXPECT_FALSE(none.redo);
}

// Both directions act only where the disk is still as the step left it. A mismatch counts as
// skipped, not as a failure.
TEST_F(UndoApply, FoldersComeBackOrGoOnlyWhereNothingChangedMeanwhile) {
  fs::create_directories(path("made/empty"));
  write("made/filled/new.txt", "arrived later");
  const OperationReport removed =
      remove_created_folders({uri("made/empty"), uri("made/filled")}, context);
  EXPECT_EQ(removed.settled, Strings{uri("made/empty")});
  EXPECT_EQ(removed.skipped, Strings{uri("made/filled")});
  EXPECT_FALSE(in_place("made/empty"));
  EXPECT_EQ(read("made/filled/new.txt"), "arrived later");

  fs::create_directories(path("again/there"));
  const UndoStep folders{undo::FoldersRemoved{{uri("again/there"), uri("again/gone/deep")}}};
  const OperationReport made = undo_single_step_body(folders, context);
  // The missing parent "again/gone" is made along the way, but just the folder asked for is
  // reported.
  EXPECT_EQ(made.settled, Strings{uri("again/gone/deep")});
  EXPECT_EQ(made.skipped, Strings{uri("again/there")});
  EXPECT_TRUE(fs::is_directory(path("again/gone/deep")));
  // The inverse is built from what was settled. Using the whole step would let a redo remove
  // "again/there", which this undo did not make.
  EXPECT_EQ(folders.inverse(made.settled, 1), (UndoStep{undo::FoldersCreated{{uri("again/gone/deep")}}}));
}

TEST_F(UndoApply, RenamesGoBackNewestFirstAndACaseChangeToo) {
  write("c", "chain");
  write("photo.jpg", "picture");
  // The item went from a to b to c. Undone from the back it goes c to b, then b to a. In the
  // recorded order the first move would look for a "b" that does not exist yet.
  const UndoStep renames{undo::Renames{{{uri("a"), uri("b")}, {uri("b"), uri("c")}}}};
  const OperationReport report = undo_single_step_body(renames, context);
  EXPECT_EQ(report.failures, Strings{});
  EXPECT_EQ(report.settled, (Strings{uri("b"), uri("a")}));
  EXPECT_EQ(read("a"), "chain");
  EXPECT_EQ(names(""), (Strings{"a", "photo.jpg"}));

  // The earlier name comes first, so undoing turns photo.jpg into Photo.JPG.
  const UndoStep case_only{undo::Rename{uri("Photo.JPG"), uri("photo.jpg")}};
  EXPECT_EQ(undo_single_step_body(case_only, context).failures, Strings{});
  EXPECT_EQ(names(""), (Strings{"Photo.JPG", "a"}));
  EXPECT_EQ(read("Photo.JPG"), "picture");
}

TEST_F(UndoApply, ARenameThatWouldLeaveItsFolderOrReplaceIsRefused) {
  write("x", "x");
  write("taken", "keep me");
  write("sub/y", "y");
  answer_with({kAnswerSkip});
  // The last pair is tried first: x back to "taken", which is occupied. Then sub/y would have to
  // go to "elsewhere", another folder, which a rename undo refuses.
  const UndoStep renames{undo::Renames{{{uri("elsewhere/y"), uri("sub/y")}, {uri("taken"), uri("x")}}}};
  const OperationReport report = undo_single_step_body(renames, context);
  EXPECT_EQ(report.failures,
            (Strings{"x: An item named “taken” already exists. Nothing was overwritten.",
                     "y: Undo can only rename an item back within its own folder."}));
  EXPECT_EQ(read("taken"), "keep me");
  EXPECT_EQ(read("x"), "x");
  ASSERT_EQ(asked.size(), 2u);
  // One rename is still to come after the first failure and none after the second.
  EXPECT_TRUE(asked[0].more_items);
  EXPECT_FALSE(asked[1].more_items);
}

// Undoing a rename shows the guard the whole tree at its current and its earlier place: a
// guarded location deep inside keeps the folder's current name.
TEST_F(UndoApply, UndoingARenameAsksTheGuardAboutTheWholeTree) {
  write("pics/2024/snap.jpg", "snap");
  std::vector<std::string> shown;
  // The first round guards the file where it is now, the second where it would be after the undo,
  // a path that does not exist yet.
  for (const std::string& guarded : {uri("pics/2024/snap.jpg"), uri("photos/2024/snap.jpg")}) {
    SCOPED_TRACE(guarded);
    // Cleared each round, so the check after the loop sees the locations of the last round alone.
    shown.clear();
    context.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&](std::string_view at) -> std::optional<NodeError> {
          shown.emplace_back(at);
          if (at == guarded) return NodeError::failed("kept by a snapshot");
          return std::nullopt;
        });
    answer_with({kAnswerSkip});
    const UndoStep rename{undo::Rename{uri("photos"), uri("pics")}};
    const OperationReport report = undo_single_step_body(rename, context);
    // The failure carries the name of the folder being renamed, although the guarded file lies two
    // levels below it.
    EXPECT_EQ(report.failures, Strings{"pics: kept by a snapshot"});
    EXPECT_EQ(names(""), Strings{"pics"});
  }
  EXPECT_NE(std::ranges::find(shown, uri("pics/2024")), shown.end());
  // The guard refers to the loop's `guarded`, which is gone by now, so it has to be removed before
  // another undo calls it.
  context.write_guard.reset();
  EXPECT_EQ(undo_single_step_body(UndoStep{undo::Rename{uri("photos"), uri("pics")}}, context).failures,
            Strings{});
  EXPECT_EQ(read("photos/2024/snap.jpg"), "snap");
}

TEST_F(UndoApply, MovedItemsGoBackIntoFoldersMadeAgainAndATakenNameIsAsked) {
  write("dst/a", "a");
  write("dst/b", "b");
  write("dst/c (2)", "renamed on the way");
  write("home/c", "now taken");
  // "gone" was deleted after the move; "home" holds a new "c".
  const UndoStep moves{undo::Moves{{{uri("gone/a"), uri("dst/a")},
                                    {uri("gone/b"), uri("dst/b")},
                                    {uri("home/c"), uri("dst/c (2)")}}}};
  bool cleared = false;
  context.on_failure = std::make_shared<const OperationContext::OnFailure>(
      [&](const ItemFailure& failure) {
        asked.push_back(failure);
        // Should the retry fail again, skipping ends the undo and the test fails on its checks
        // instead of asking without end.
        if (cleared) return kAnswerSkipAll;
        // The user clears the way and tries again.
        fs::rename(path("home/c"), path("home/old c"));
        cleared = true;
        // The type is spelled out because a lambda's returns must all deduce to the same type. The
        // 0 is taken as a retry.
        return FailureAnswer{0};
      });
  const OperationReport report = undo_single_step_body(moves, context);
  EXPECT_EQ(report.failures, Strings{});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message,
            "An item named “c” is already in “home”, so Undo left it in “dst”.");
  // "gone" no longer existed, so the undo had to make it before moving the items back.
  EXPECT_EQ(read("gone/a"), "a");
  EXPECT_EQ(read("gone/b"), "b");
  EXPECT_EQ(read("home/c"), "renamed on the way");
  EXPECT_TRUE(names("dst").empty());
}

// The nested steps run in list order. The middle one cannot succeed, as its rename would lead into
// another folder, and the answer to its question decides what follows: cancel leaves copy2 and the
// binned item alone, skip goes on to both.
TEST_F(UndoApply, AStoppedNestedStepLeavesLaterStepsAndTheKeptItemsAlone) {
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    fs::remove_all(path("t"));
    write("t/copy1", "1");
    write("t/copy2", "2");
    write("t/replaced", "old");
    // A second early, so the binning below falls after the recorded time even when times are
    // rounded to whole seconds.
    const std::int64_t before = *unix_time_now() - 1;
    GError* error = nullptr;
    ASSERT_TRUE(g_file_trash(node("t/replaced").file(), nullptr, &error)) << error->message;
    const undo::Replace replace{{UndoStep{undo::Copies{{uri("t/copy1")}}},
                                 UndoStep{undo::Rename{uri("elsewhere/z"), uri("t/z")}},
                                 UndoStep{undo::Copies{{uri("t/copy2")}}}},
                                {path("t/replaced")},
                                {},
                                before,
                                UndoKind::Copy};
    // The answers are picked by the number of questions so far, so the record starts afresh for
    // each round.
    asked.clear();
    answer_with({stop ? kAnswerCancel : kAnswerSkip});
    auto result = undo_replace_body(replace, {}, 777, context);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_FALSE(in_place("t/copy1"));
    EXPECT_EQ(result->report.cancelled, stop);
    EXPECT_EQ(in_place("t/copy2"), stop);
    EXPECT_EQ(in_place("t/replaced"), !stop);
    if (stop) continue;
    EXPECT_EQ(read("t/replaced"), "old");
    // The redo sends the restored item to the bin again, then the copies come back from it.
    ASSERT_TRUE(result->redo);
    const auto& redo = std::get<undo::Replace>(result->redo->value);
    ASSERT_FALSE(redo.steps.empty());
    EXPECT_EQ(redo.steps[0], (UndoStep{undo::Restored{{uri("t/replaced")}}}));
    // The copies are listed last first, by path, the opposite of the order in which they were
    // undone.
    EXPECT_EQ(redo.kept, (Strings{path("t/copy2"), path("t/copy1")}));
    // The 777 passed in becomes the redo's own time, replacing the one recorded in the original
    // step.
    EXPECT_EQ(redo.trashed_at, 777);
  }
}

TEST_F(UndoApply, EveryStepOfAReplacingUndoReportsThroughTheOneCallback) {
  write("t/copy1", "1");
  write("t/copy2", "2");
  std::mutex mutex;
  std::vector<WorkerProgress> seen;
  context.progress = std::make_shared<const WorkerProgressCallback>([&](WorkerProgress update) {
    // Reports may come from a worker thread, so both the callback and the reading below hold the
    // mutex.
    std::lock_guard lock(mutex);
    seen.push_back(std::move(update));
  });
  const undo::Replace replace{{UndoStep{undo::Copies{{uri("t/copy1")}}},
                               UndoStep{undo::Copies{{uri("t/copy2")}}}},
                              {},
                              {},
                              std::nullopt,
                              UndoKind::Copy};
  auto result = undo_replace_body(replace, {}, 777, context);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_FALSE(in_place("t/copy1"));
  EXPECT_FALSE(in_place("t/copy2"));
  std::lock_guard lock(mutex);
  std::vector<std::string> names;
  for (const WorkerProgress& update : seen) {
    EXPECT_GE(update.fraction, 0.0);
    EXPECT_LE(update.fraction, 1.0);
    // Only neighbouring repeats are merged. A late report from copy1 after copy2 had begun would
    // add a third entry and fail the check below.
    if (update.name && (names.empty() || names.back() != *update.name)) names.push_back(*update.name);
  }
  EXPECT_EQ(names, (Strings{"copy1", "copy2"})) << "the steps report in the order they run";
}

TEST(FolderGroups, KeepTheOrderOfFirstAppearanceAndRefuseRoots) {
  auto groups = group_items_by_parent(
      {"file:///a/x", "file:///b/y", "file:///a/z", "file:///b/y"});
  ASSERT_TRUE(groups);
  // Groups stand in the order their folder first appears, and items keep their order within a
  // group. The repeated b/y stays twice; nothing is merged.
  EXPECT_EQ(*groups, (std::vector<FolderGroups::Entry>{
                         {"file:///a", {"file:///a/x", "file:///a/z"}},
                         {"file:///b", {"file:///b/y", "file:///b/y"}}}));
  // One root makes the whole call fail, even though the first item could have been grouped.
  auto root = group_items_by_parent({"file:///a/x", "file:///"});
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().kind, FileOpError::Kind::Other);
  EXPECT_TRUE(group_items_by_parent({})->empty());
}

}  // namespace
}  // namespace tw
