/*
 * Checks how a delete request is split into items for the Recycle Bin and items to be deleted for
 * good, and which question the user then sees. Most tests replace the query with a table that also
 * logs each question, because the planner is meant to ask as little as possible: one yes settles a
 * folder, and after a no many open items are read from one listing. The later tests cover the way
 * to a worker and back, the rule for removable drives and the wording of the questions.
 */
#include "tw-core/ops/delete_plan.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tw-core/base/main_context.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {
namespace {

using testing::ScratchTest;

// Answers from a table, counting the questions; unlisted items go to GIO.
struct CountingQuery {
  std::map<std::string, NodeResult<bool>> answers;
  std::vector<std::string> asked;

  // The returned function keeps a pointer to this object, so the CountingQuery has to outlive the
  // call it is passed to. The log gets an entry before the table is searched, so questions passed
  // on to GIO are counted too.
  CanTrashQuery query() {
    return [this](const std::string& uri, GCancellable* cancellable) -> NodeResult<bool> {
      asked.push_back(uri);
      if (auto known = answers.find(uri); known != answers.end()) return known->second;
      return GioNode::from_uri(uri).query_can_trash(cancellable);
    };
  }
};

class DeletePlanTest : public ScratchTest {
 protected:
  // Puts all files in one folder and leaves their answer open with nullopt. Sharing the parent is
  // what lets one answer or one listing serve for the rest.
  std::vector<DeleteItem> files(const std::string& folder, int count) {
    std::vector<DeleteItem> items;
    for (int i = 0; i < count; ++i) {
      const std::string name = folder + "/f" + std::to_string(i);
      write(name, "x");
      items.push_back({uri(name), name, std::nullopt});
    }
    return items;
  }
  OperationContext context;
};

TEST_F(DeletePlanTest, FirstYesOfAFolderSettlesTheRestWithoutQuestions) {
  auto items = files("a", 10);
  CountingQuery counting;
  // Just the first item has an entry. Were another one asked, it would appear in the log and break
  // the comparison below.
  counting.answers[items[0].uri] = true;
  auto plan = check_items_can_trash(items, context, counting.query());
  ASSERT_TRUE(plan);
  EXPECT_EQ(counting.asked, std::vector<std::string>{items[0].uri});
  EXPECT_EQ(plan->trash.size(), 10u);
  EXPECT_TRUE(plan->permanent.empty());
}

TEST_F(DeletePlanTest, ManyOpenItemsAfterANoAreReadFromOneListing) {
  // 40 items: the first is answered no, the 39 left are read from the folder listing, whose
  // own answers (the scratch folder can be trashed) fill them in order.
  auto items = files("n40", 40);
  CountingQuery counting;
  counting.answers[items[0].uri] = false;
  auto plan = check_items_can_trash(items, context, counting.query());
  ASSERT_TRUE(plan);
  EXPECT_EQ(counting.asked, std::vector<std::string>{items[0].uri});
  EXPECT_EQ(plan->permanent, std::vector<std::string>{items[0].uri});
  ASSERT_EQ(plan->trash.size(), 39u);
  // The plan has lost item 0 to the permanent list, so position i - 1 in it matches item i.
  for (int i = 1; i < 40; ++i) EXPECT_EQ(plan->trash[i - 1], items[i].uri);
}

TEST_F(DeletePlanTest, TooFewOpenItemsAfterANoAreAskedOneByOne) {
  // 32 items answered no: 31 are left after the first, too few for a listing.
  auto items = files("n32", 32);
  CountingQuery counting;
  // Each item needs a scripted no. Files in the scratch folder can really be trashed, so an
  // unlisted one would get a yes from GIO and settle the rest.
  for (const DeleteItem& item : items) counting.answers[item.uri] = false;
  auto plan = check_items_can_trash(items, context, counting.query());
  ASSERT_TRUE(plan);
  EXPECT_EQ(counting.asked.size(), 32u);
  EXPECT_EQ(plan->permanent.size(), 32u);
  EXPECT_TRUE(plan->trash.empty());
}

// A failed query isn't a no. Timeouts, a busy or unmounted location and I/O errors all plan the
// bin, so a passing fault can't turn a delete into one that can't be undone.
TEST_F(DeletePlanTest, OnlyAnAnsweredNoPlansPermanentDeletion) {
  // Items in separate folders, so each one is asked.
  std::vector<DeleteItem> items;
  CountingQuery counting;
  const struct {
    const char* name;
    NodeResult<bool> answer;
    bool to_trash;
  } cases[] = {
      {"yes", true, true},
      {"no", false, false},
      {"io-error", std::unexpected(NodeError{NodeError::Kind::Failed, "Input/output error"}), true},
      {"timed-out", std::unexpected(NodeError{NodeError::Kind::Failed, "Timeout was reached"}),
       true},
      {"unmounted", std::unexpected(NodeError{NodeError::Kind::NotMounted, "Not mounted"}), true},
      {"busy", std::unexpected(NodeError{NodeError::Kind::Busy, "Busy"}), true},
  };
  std::vector<std::string> trash, permanent;
  for (const auto& c : cases) {
    // A folder for each row, so that the yes of one can't settle the next and each scripted answer
    // is really used.
    const std::string name = std::string(c.name) + "/item";
    write(name, "x");
    items.push_back({uri(name), c.name, std::nullopt});
    counting.answers[uri(name)] = c.answer;
    (c.to_trash ? trash : permanent).push_back(uri(name));
  }
  // Known answers are taken as given, and a known no does not stop a later item of the same
  // folder from being asked.
  write("known/a", "x");
  write("known/b", "x");
  // The false given here stands in for an answer, so known/a goes to the permanent list without a
  // question. It has no entry in the table.
  items.push_back({uri("known/a"), "a", false});
  items.push_back({uri("known/b"), "b", std::nullopt});
  counting.answers[uri("known/b")] = true;
  permanent.push_back(uri("known/a"));
  trash.push_back(uri("known/b"));
  // A real item that is gone: GIO's failure plans the bin too, whose failure is then asked.
  items.push_back({uri("gone/missing"), "missing", std::nullopt});
  trash.push_back(uri("gone/missing"));

  auto plan = check_items_can_trash(items, context, counting.query());
  ASSERT_TRUE(plan);
  // Both lists are compared in order, so the plan must keep the items in the order they came in.
  EXPECT_EQ(plan->trash, trash);
  EXPECT_EQ(plan->permanent, permanent);
}

TEST_F(DeletePlanTest, ARootIsKeyedByItselfAndAnUnlistableFolderIsAskedItemByItem) {
  // A folder that cannot be listed: 40 open items answered no are all asked.
  std::vector<DeleteItem> items;
  CountingQuery counting;
  // No file is written here, so the folder doesn't exist and its listing fails. The planner then
  // has to fall back to single questions, although 40 items would be enough for a listing.
  for (int i = 0; i < 40; ++i) {
    const std::string item = uri("unlisted/f" + std::to_string(i));
    items.push_back({item, "f", std::nullopt});
    counting.answers[item] = false;
  }
  // The root has no parent to be grouped under. It must still be asked and planned, which makes 40
  // + 1 = 41 questions.
  items.push_back({"file:///", "/", std::nullopt});
  counting.answers["file:///"] = false;
  auto plan = check_items_can_trash(items, context, counting.query());
  ASSERT_TRUE(plan);
  EXPECT_EQ(counting.asked.size(), 41u);
  EXPECT_TRUE(plan->trash.empty());
  EXPECT_EQ(plan->permanent.size(), 41u);
  EXPECT_EQ(plan->permanent.back(), "file:///");
}

TEST_F(DeletePlanTest, CancellingStopsWithoutAPlan) {
  // With 40 items and a no for the first, the run would go on to a listing, so there is work left
  // for the cancel to stop.
  auto items = files("c", 40);
  CountingQuery counting;
  counting.answers[items[0].uri] = false;
  // Cancelled during the first question: the run stops there.
  auto query = [&](const std::string& uri, GCancellable* c) {
    // Cancels first and then still gives a regular answer, so the planner has to notice the cancel
    // by itself and can't rely on the query failing.
    g_cancellable_cancel(context.cancellable.get());
    return counting.query()(uri, c);
  };
  auto plan = check_items_can_trash(items, context, query);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().kind, FileOpError::Kind::Cancelled);
}

TEST_F(DeletePlanTest, ThePlanRunsOnAWorkerAndComesBackToTheMainContext) {
  auto items = files("w", 3);
  std::optional<DeletePlanResult> result;
  GThread* caller = g_thread_self();
  bool on_caller = false;
  // The lambda writes to locals of this test by reference. That holds because the loop below
  // doesn't leave before result is set.
  plan_delete(items, context, [&](DeletePlanResult r) {
    on_caller = g_thread_self() == caller;
    result = std::move(r);
  });
  while (!result) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(on_caller);
  // The first star opens the optional; what is tested is the expected inside it, so this fails if
  // planning ended in an error.
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->trash.size() + (*result)->permanent.size(), 3u);
}

TEST(RemovableRule, ItemsBelowARemovableRootMoveAfterTheDeletions) {
  const DeletePlan plan{{"file:///media/stick", "file:///media/stick/a", "file:///home/u/b",
                         "file:///media/stick/sub/c", "file:///media/sticky/d"},
                        {"file:///tmp/x"}};
  // The root itself stays in the bin list, as the rule covers what lies below it. "sticky" begins
  // with the same letters but is another folder, so the match has to end at a slash.
  const DeletePlan ruled = plan_removable_as_permanent(plan, {"file:///media/stick"});
  EXPECT_EQ(ruled.trash, (std::vector<std::string>{"file:///media/stick", "file:///home/u/b",
                                                  "file:///media/sticky/d"}));
  // Moved items are added behind the deletions already planned and keep their order among
  // themselves.
  EXPECT_EQ(ruled.permanent, (std::vector<std::string>{"file:///tmp/x", "file:///media/stick/a",
                                                      "file:///media/stick/sub/c"}));
}

TEST(DeleteQuestions, TextAndTitleFollowThePlanAndTheKind) {
  const DeletePlan trash_only{{"file:///a"}, {}};
  const DeletePlan delete_only{{}, {"file:///a"}};
  // Formatted by the same function as the question, so the expected text follows whatever number
  // style is in force.
  const std::string eight = group_digits(number_style(), 8);
  const struct {
    DeletePlan plan;
    // Picks the wording: 0 is a file, 1 a folder and 2 several items. With nothing planned at all,
    // as in the last row, the question falls back to the Recycle Bin.
    std::uint8_t kind;
    std::uint64_t count;
    std::string message;
    std::string title;
  } cases[] = {
      {trash_only, 0, 1, "Are you sure you want to move this file to the Recycle Bin?", "Delete File"},
      {trash_only, 1, 1, "Are you sure you want to move this folder to the Recycle Bin?",
       "Delete Folder"},
      {trash_only, 2, 8, "Are you sure you want to move these " + eight + " items to the Recycle Bin?",
       "Delete Multiple Items"},
      {delete_only, 0, 1, "Are you sure you want to permanently delete this file?", "Delete File"},
      {delete_only, 1, 1, "Are you sure you want to permanently delete this folder?",
       "Delete Folder"},
      {delete_only, 2, 8, "Are you sure you want to permanently delete these " + eight + " items?",
       "Delete Multiple Items"},
      {DeletePlan{}, 2, 0, "Are you sure you want to move these 0 items to the Recycle Bin?",
       "Delete Multiple Items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(delete_question(c.plan, c.kind, c.count), (DeleteQuestion{c.message, c.title}));
  }
  EXPECT_EQ(permanent_delete_question(1, 1),
            (DeleteQuestion{"Are you sure you want to permanently delete this folder?",
                            "Delete Folder"}));
}

TEST(DeleteQuestions, TheMixedQuestionGroupsOnlyTheTotal) {
  DeletePlan plan;
  // Both lists are filled, which selects the mixed wording. Their sizes add up to 12000 + 345 =
  // 12345, and that sum alone is grouped; the two parts appear as plain digits.
  plan.trash.assign(12'000, "file:///t");
  plan.permanent.assign(345, "file:///d");
  const std::string total = group_digits(number_style(), 12'345);
  // The count passed in is 1, yet the text must show 12345: the mixed question takes its total
  // from the plan.
  const DeleteQuestion q = delete_question(plan, 2, 1);
  EXPECT_EQ(q.title, "Delete Multiple Items");
  EXPECT_EQ(q.message,
            "Are you sure you want to delete these " + total +
                " items?\n\n12000 item(s) go to the Recycle Bin and can be restored from "
                "there.\n345 item(s) are on a location without a Recycle Bin and are deleted "
                "permanently, without any way to recover them.");
}

}  // namespace
}  // namespace tw
