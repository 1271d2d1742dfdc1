/*
 * Carries out plans on real files in scratch folders. Each run takes items from plan_of, or none
 * are needed where only the grouping is checked, and passes them to organizer_run_worker with the
 * shared context_. Several tests alter or delete files between planning and running to see what
 * the run refuses. answer_with has to be called before run; it sets the reply to failures and
 * collects their messages in asked_. The tests then look at the folders, the report and the undo
 * entry together.
 */
#include "tw-core/ops/organizer_run.hpp"

#include <gtest/gtest.h>

#include "organizer_fixture.hpp"

namespace tw {
namespace {

using namespace testing_organizer;

constexpr const char* kChanged = "The file changed after the preview, so it was left where it is.";

class OrganizerRunning : public Scratch {
 protected:
  // Real modification times: the run checks them against the plan.
  std::vector<OrganizerPlanItem> plan_of(const std::vector<OrganizerRule>& rules) {
    auto plan = organizer_plan(in(), rules_for_folder(rules, in()), kNow, nullptr);
    EXPECT_TRUE(plan);
    // A failed plan is recorded by the EXPECT above and gives an empty list, since ASSERT cannot
    // be used in a function that returns a value. Callers check the number of items before they
    // index them.
    auto items = plan ? plan->items : std::vector<OrganizerPlanItem>{};
    // Listing order is not fixed, so sorting by name is what lets tests rely on items[0] and on
    // the order of the results.
    std::ranges::sort(items, {}, &OrganizerPlanItem::name);
    return items;
  }
  std::expected<OrganizerRunResult, FileOpError> run(const std::vector<OrganizerPlanItem>& items) {
    return organizer_run_worker(items, context_);
  }
  void answer_with(FailureAnswer answer) {
    // The callback holds this and writes to asked_, so it must not be called after the fixture is
    // gone.
    context_.on_failure = std::make_shared<const OperationContext::OnFailure>([this, answer](const ItemFailure& f) {
      asked_.push_back(f.message);
      return answer;
    });
  }
  // Links are not followed, so a dangling link counts as present.
  bool here(const std::string& relative) const { return fs::exists(fs::symlink_status(root_ / relative)); }

  OperationContext context_;
  std::vector<std::string> asked_;
};

TEST_F(OrganizerRunning, DatedItemsShareTheFoldersTheRunMadeAndOneUndoTakesAllBack) {
  put("a.jpg", local_time(2024, 3, 5));
  put("b.jpg", local_time(2024, 3, 9));
  const auto items = plan_of({rule("d", extension("jpg"), RuleAction::Type::MoveToDateSubfolder)});
  ASSERT_EQ(items.size(), 2u);
  auto result = run(items);
  ASSERT_TRUE(result);
  EXPECT_TRUE(here("out/2024/03/a.jpg"));
  EXPECT_TRUE(here("out/2024/03/b.jpg"));
  EXPECT_FALSE(here("in/a.jpg"));
  EXPECT_EQ(result->new_items, (std::vector<std::string>{out("2024/03/a.jpg"), out("2024/03/b.jpg")}));
  ASSERT_TRUE(result->undo);
  const auto* compound = std::get_if<undo::Replace>(&result->undo->value);
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(compound->kind, UndoKind::Move);
  // The files are one step and the folders the run made another. The month is listed before the
  // year, because a folder has to be empty before it can be removed.
  ASSERT_EQ(compound->steps.size(), 2u);
  EXPECT_EQ(compound->steps[1], (UndoStep{undo::FoldersCreated{{out("2024/03"), out("2024")}}}));
}

TEST_F(OrganizerRunning, NothingIsOverwrittenAndKeepBothUsesANumberedName) {
  put("skip.txt", kNow - 1000, "new");
  put("both.txt", kNow - 1000, "new");
  std::ofstream(root_ / "out" / "skip.txt") << "old";
  std::ofstream(root_ / "out" / "both.txt") << "old";
  OrganizerRule both = rule("b", {RuleCondition::Type::NameContains, "both"});
  both.conflict = RuleConflict::KeepBoth;
  const auto items = plan_of({both, rule("s", {RuleCondition::Type::NameContains, "skip"})});
  ASSERT_EQ(items.size(), 2u);
  // The items are sorted by name, so the first is both.txt, whose name is already taken in the
  // destination.
  EXPECT_TRUE(items[0].target_exists);
  auto result = run(items);
  ASSERT_TRUE(result);
  const auto read = [&](const char* relative) {
    std::stringstream s;
    s << std::ifstream(root_ / relative).rdbuf();
    return s.str();
  };
  EXPECT_EQ(read("out/skip.txt"), "old");
  EXPECT_EQ(read("in/skip.txt"), "new");
  EXPECT_EQ(read("out/both.txt"), "old");
  EXPECT_FALSE(here("in/both.txt"));
  // Only the file that was kept under another name is reported as new; the skipped one stays in
  // the source and adds nothing.
  ASSERT_EQ(result->new_items.size(), 1u);
  EXPECT_NE(result->new_items[0], out("both.txt"));
  // One group without made folders: its own step is the entry.
  ASSERT_TRUE(result->undo);
  EXPECT_TRUE(std::holds_alternative<undo::Moves>(result->undo->value));
}

TEST_F(OrganizerRunning, CopiesAndMovesToOneFolderAreSeparateGroups) {
  OrganizerPlanItem move{.uri = "file:///a/1", .destination = "file:///d", .is_move = true};
  OrganizerPlanItem copy{.uri = "file:///a/2", .destination = "file:///d", .is_move = false};
  OrganizerPlanItem both{.uri = "file:///a/3", .destination = "file:///d", .is_move = true,
                         .conflict = RuleConflict::KeepBoth};
  OrganizerPlanItem again{.uri = "file:///a/4", .destination = "file:///d", .is_move = true};
  // Items share a group when destination, move or copy, and conflict choice are all equal. They
  // need not be adjacent: the first and the fourth join, and groups keep the order in which they
  // first appear.
  EXPECT_EQ(group_plan_items({move, copy, both, again}),
            (std::vector<OrganizerGroup>{{"file:///d", {"file:///a/1", "file:///a/4"}, true, RuleConflict::Skip},
                                         {"file:///d", {"file:///a/2"}, false, RuleConflict::Skip},
                                         {"file:///d", {"file:///a/3"}, true, RuleConflict::KeepBoth}}));
}

TEST_F(OrganizerRunning, AFileChangedAfterThePreviewStaysAndTheOthersGo) {
  put("a.txt");
  put("b.txt");
  const auto items = plan_of({rule("r", extension("txt"))});
  // Rewritten after planning, so the file no longer agrees with its item, while b.txt still does.
  put("a.txt", kNow - 1000, "longer now");
  answer_with(kAnswerSkip);
  auto result = run(items);
  ASSERT_TRUE(result);
  EXPECT_TRUE(here("in/a.txt"));
  EXPECT_TRUE(here("out/b.txt"));
  EXPECT_EQ(asked_, (std::vector<std::string>{kChanged}));
  EXPECT_EQ(result->report.failures, (std::vector<std::string>{std::string("a.txt: ") + kChanged}));
}

TEST_F(OrganizerRunning, WhenEveryItemFailsNoFolderStaysAndNothingIsToUndo) {
  put("a.jpg", local_time(2024, 3, 5));
  put("b.jpg", local_time(2025, 1, 5));
  const auto items = plan_of({rule("d", extension("jpg"), RuleAction::Type::MoveToDateSubfolder)});
  ASSERT_EQ(items.size(), 2u);
  fs::remove(root_ / "in" / "b.jpg");
  // One day later is still March 2024, so the destination would be the same. The changed time
  // alone is enough to refuse the file.
  put("a.jpg", local_time(2024, 3, 6));
  answer_with(kAnswerSkip);
  auto result = run(items);
  ASSERT_TRUE(result);
  // The year folders must be gone or not made at all when no file ends up in them, and then there
  // is no undo entry either.
  EXPECT_FALSE(here("out/2024"));
  EXPECT_FALSE(here("out/2025"));
  EXPECT_FALSE(result->undo);
  EXPECT_EQ(result->report.failures.size(), 2u);
}

TEST_F(OrganizerRunning, AGroupThatFailsWholeTakesItsNewFoldersAway) {
  put("a.jpg", local_time(2024, 3, 5));
  put("b.txt");
  const auto items = plan_of({rule("d", extension("jpg"), RuleAction::Type::MoveToDateSubfolder),
                              rule("t", extension("txt"))});
  ASSERT_EQ(items.size(), 2u);
  // The guard refuses moving the picture away: its group fails as a whole.
  const std::string refused = uri_of(root_ / "in" / "a.jpg");
  // An error from the guard forbids that address, and no value lets the others through. b.txt can
  // therefore still move.
  context_.write_guard = std::make_shared<const OperationContext::WriteGuard>(
      [refused](std::string_view uri) -> std::optional<NodeError> {
        if (uri != refused) return std::nullopt;
        return NodeError{NodeError::Kind::PermissionDenied, "refused"};
      });
  answer_with(kAnswerSkip);
  auto result = run(items);
  ASSERT_TRUE(result);
  EXPECT_TRUE(here("in/a.jpg"));
  EXPECT_FALSE(here("out/2024"));
  EXPECT_TRUE(here("out/b.txt"));
  EXPECT_EQ(result->report.failures.size(), 1u);
  ASSERT_TRUE(result->undo);
  // No folder is left to take back, so the entry is the plain move and not a compound of steps.
  EXPECT_TRUE(std::holds_alternative<undo::Moves>(result->undo->value));
}

TEST_F(OrganizerRunning, ACancelAnswerLeavesLaterItemsUntouchedAndRemovesTheFirstFolders) {
  put("a.jpg", local_time(2024, 3, 5));
  put("b.jpg");
  put("c.jpg");
  const auto items = plan_of({rule("d", extension("jpg"), RuleAction::Type::MoveToDateSubfolder)});
  ASSERT_EQ(items.size(), 3u);
  put("b.jpg", kNow - 5);
  put("c.jpg", kNow - 5);
  answer_with(kAnswerCancel);
  auto result = run(items);
  // A cancel answer still gives a result, marked as cancelled in its report, whereas a cancelled
  // cancellable gives an error.
  ASSERT_TRUE(result);
  EXPECT_EQ(asked_.size(), 1u);  // c.jpg, changed too, is never looked at
  EXPECT_TRUE(result->report.cancelled);
  // a.jpg was not changed and comes first, yet it is still in place too, so there is nothing to
  // undo.
  EXPECT_TRUE(here("in/a.jpg"));
  EXPECT_FALSE(here("out/2024"));
  EXPECT_FALSE(result->undo);
}

TEST_F(OrganizerRunning, ACancelledRunTouchesNothing) {
  put("a.txt");
  const auto items = plan_of({rule("r", extension("txt"))});
  // Cancelled only now, after planning, so that there are items the run could have moved.
  g_cancellable_cancel(context_.cancellable.get());
  auto result = run(items);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, FileOpError::Kind::Cancelled);
  EXPECT_TRUE(here("in/a.txt"));
}

}  // namespace
}  // namespace tw
