/*
 * Runs failing items through failure_answer and item_error_message, then compares the answers, the
 * report lines and the questions that reached the asker. ItemRun carries one questioner and one
 * report through a whole run, so an answer given for the first item can show its effect on later
 * ones. The last test leaves ItemRun aside and drives retry_step with a FailurePrompt, where the
 * step itself is repeated.
 */
#include <gtest/gtest.h>

#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {
namespace {

const FileOpError kDenied{FileOpError::Kind::PermissionDenied, "Permission denied"};

// A run of items that each fail once, asked by the one rule; gives the answers the loop acted on.
struct ItemRun {
  // Shared by all items of the run, because a skip-all answer is remembered here and settles later
  // failures.
  ItemQuestioner questioner;
  std::vector<ItemFailure> asked;
  OperationReport report;

  std::vector<FailureAnswer> fail_each(const std::vector<std::string>& names,
                                       const FileOpError& error = kDenied) {
    std::vector<FailureAnswer> answers;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The third field tells the asker whether more items follow: for three names it is true,
      // true, false.
      const FailureAnswer answer =
          failure_answer(questioner, {names[i], "file:///" + names[i], i + 1 < names.size()}, error);
      // This call sets report.cancelled, so it has to come before the check that ends the loop.
      item_error_message(report, names[i], error, answer);
      answers.push_back(answer);
      // The answer is stored before the break, so the one that stopped the run is the last in the
      // result.
      if (report.cancelled) break;
    }
    return answers;
  }
};

TEST(FailureAnswer, WithoutAnAskerEveryFailureIsRecordedOnceAndTheRunGoesOn) {
  ItemRun run;
  // With no asker set, each failure gets answer 6, which records the failure and lets the run
  // continue.
  EXPECT_EQ(run.fail_each({"a", "b"}), (std::vector<FailureAnswer>{6, 6}));
  EXPECT_EQ(run.report.failures,
            (std::vector<std::string>{"a: Permission denied", "b: Permission denied"}));
  EXPECT_TRUE(run.report.asked_failures.empty());
  EXPECT_FALSE(run.report.cancelled);
}

TEST(FailureAnswer, SkipAllAnswersEveryLaterFailureWithoutAQuestion) {
  ItemRun run;
  run.questioner = {[&](const ItemFailure& f) {
                      run.asked.push_back(f);
                      return kAnswerSkipAll;
                    },
                    3};
  // The first answer is the skip-all itself (4); the later two come back as plain skips (3).
  EXPECT_EQ(run.fail_each({"a", "b", "c"}), (std::vector<FailureAnswer>{4, 3, 3}));
  ASSERT_EQ(run.asked.size(), 1u);
  EXPECT_EQ(run.asked[0].action, 3);
  EXPECT_EQ(run.asked[0].uri, "file:///a");
  EXPECT_TRUE(run.asked[0].more_items);
  // Failures settled by the remembered skip-all count as asked too: three entries from one
  // question.
  EXPECT_EQ(run.report.asked_failures.size(), 3u);
}

TEST(FailureAnswer, TheLastItemAsksWithoutMoreAndAStopEndsTheRun) {
  ItemRun run;
  run.questioner.asker = [&](const ItemFailure& f) {
    run.asked.push_back(f);
    return run.asked.size() == 1 ? kAnswerSkip : kAnswerCancel;
  };
  // The cancel on "b" ends the run, so "c" gets no answer.
  EXPECT_EQ(run.fail_each({"a", "b", "c"}), (std::vector<FailureAnswer>{3, 5}));
  ASSERT_EQ(run.asked.size(), 2u);
  EXPECT_TRUE(run.asked[0].more_items);
  EXPECT_TRUE(run.asked[1].more_items);
  EXPECT_TRUE(run.report.cancelled);

  ItemRun last;
  last.questioner.asker = [&](const ItemFailure& f) {
    last.asked.push_back(f);
    return kAnswerSkip;
  };
  (void)last.fail_each({"only"});
  ASSERT_EQ(last.asked.size(), 1u);
  EXPECT_FALSE(last.asked[0].more_items);
}

TEST(FailureAnswer, ACancelledItemStopsWithoutAQuestionOrALine) {
  ItemRun run;
  run.questioner.asker = [&](const ItemFailure& f) {
    run.asked.push_back(f);
    return FailureAnswer{0};
  };
  EXPECT_EQ(run.fail_each({"a", "b"}, FileOpError::cancelled()), (std::vector<FailureAnswer>{5}));
  EXPECT_TRUE(run.asked.empty());
  EXPECT_TRUE(run.report.failures.empty());
  EXPECT_TRUE(run.report.cancelled);
}

TEST(FailureAnswer, ARetryRepeatsTheStepUntilItSucceeds) {
  int attempts = 0;
  int questions = 0;
  auto on_failure = std::make_shared<const OperationContext::OnFailure>(
      [&](const ItemFailure&) { return FailureAnswer(++questions % 3); });  // 1, 2, 0: all retries
  FailurePrompt prompt(on_failure, 3);
  OperationReport report;
  const auto done = retry_step<int>(prompt, report, {"a", "file:///a", false},
                                    [&]() -> std::expected<int, FileOpError> {
                                      // Attempts 1 to 3 fail and bring one question each; attempt
                                      // 4 returns 4. That leaves three questions and no line in
                                      // the report.
                                      if (++attempts < 4) return std::unexpected(kDenied);
                                      return attempts;
                                    });
  EXPECT_EQ(done, 4);
  EXPECT_EQ(questions, 3);
  EXPECT_TRUE(report.failures.empty());
}

}  // namespace
}  // namespace tw
