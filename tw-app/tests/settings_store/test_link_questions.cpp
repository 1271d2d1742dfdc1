// One link with failure questions, on real files in the private HOME.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>

#include "tw-app/settings_store/link_questions.hpp"
#include "tw-core/base/gobject.hpp"

namespace fs = std::filesystem;
using namespace tw;

namespace {

// Makes one symbolic link at a time and checks what happens when that fails: whether a question is
// asked, what its answer leads to and what the report records. The fixture blocks a link by
// putting a file under its name, then link() passes the state and the shared report on. A state
// used for several links carries a "skip all" answer from one to the next. Paths given to uri_of
// must be absolute, because g_filename_to_uri returns null for a relative one.
std::string uri_of(const fs::path& path) {
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  return uri.get();
}

class LinkQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder, so tests do not meet each other's files.
    root_ = fs::path(g_get_home_dir()) /
            ("links-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "items");
    fs::create_directories(root_ / "links");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(root_ / "items" / name) << name;
  }
  // Something already has the link's name, so making the link fails.
  void block(const char* name) { std::ofstream(root_ / "links" / name) << "in the way"; }
  std::optional<std::string> link(FailureQuestionState& state, const char* name) {
    return create_link_with_questions(state, report_, name, uri_of(root_ / "items" / name),
                                      uri_of(root_ / "links"), LinkOption::Symbolic);
  }

  fs::path root_;
  // Gathers the failures of all link() calls in a test, so counts add up unless it is reset.
  OperationReport report_;
};

TEST_F(LinkQuestionsTest, RetriedItemThatSucceedsGivesItsPathAndNoReport) {
  block("a.txt");
  std::vector<ItemFailure> asked;
  FailureQuestionState state;
  state.action = 7;
  state.ask = [&](const ItemFailure& failure) -> FailureAnswer {
    asked.push_back(failure);
    // Attempt one fails and is answered 0, attempt two fails and is answered 2 once the blocking
    // file is gone, and attempt three succeeds. Both answers therefore lead to another try.
    if (asked.size() == 2) fs::remove(root_ / "links" / "a.txt");  // the user cleared the way
    return asked.size() == 1 ? 0 : 2;
  };
  auto path = link(state, "a.txt");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(fs::path(*path), root_ / "links" / "a.txt");
  EXPECT_TRUE(fs::is_symlink(*path));
  EXPECT_EQ(fs::read_symlink(*path), root_ / "items" / "a.txt");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].action, 7);
  EXPECT_FALSE(asked[0].message.empty());
  EXPECT_TRUE(report_.failures.empty());
}

TEST_F(LinkQuestionsTest, SkipAllAnswerSkipsLaterFailuresWithoutAsking) {
  block("a.txt");
  block("c.txt");
  int questions = 0;
  FailureQuestionState state;
  state.ask = [&](const ItemFailure&) -> FailureAnswer {
    ++questions;
    return kAnswerSkipAll;
  };
  EXPECT_FALSE(link(state, "a.txt"));
  EXPECT_TRUE(state.skip_all);
  EXPECT_TRUE(link(state, "b.txt"));  // items that work are still linked
  EXPECT_FALSE(link(state, "c.txt"));
  EXPECT_EQ(questions, 1);
  ASSERT_EQ(report_.failures.size(), 2u);
  // rfind with position 0 matches only at the start, so this checks that the line begins with the
  // item's name.
  EXPECT_EQ(report_.failures[0].rfind("a.txt: ", 0), 0u) << report_.failures[0];
  EXPECT_EQ(report_.failures[1].rfind("c.txt: ", 0), 0u) << report_.failures[1];
  EXPECT_FALSE(report_.cancelled);
}

TEST_F(LinkQuestionsTest, AnswersThatEndTheItem) {
  struct Case {
    FailureAnswer answer;
    bool skip_all_after;
    bool cancelled;
  } cases[] = {{kAnswerSkip, false, false}, {kAnswerCancel, false, true}, {9, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    // Without this reset the second round would find two failures instead of one.
    report_ = {};
    block("a.txt");
    int questions = 0;
    FailureQuestionState state;
    state.ask = [&](const ItemFailure&) -> FailureAnswer {
      ++questions;
      return c.answer;
    };
    EXPECT_FALSE(link(state, "a.txt"));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(state.skip_all, c.skip_all_after);
    EXPECT_EQ(report_.failures.size(), 1u);
    EXPECT_EQ(report_.asked_failures.size(), 1u);
    EXPECT_EQ(report_.cancelled, c.cancelled);
  }
}

TEST_F(LinkQuestionsTest, WithoutAQuestionEachFailureIsRecordedOnceAsNotAsked) {
  block("a.txt");
  block("b.txt");
  FailureQuestionState state;  // no callback
  EXPECT_FALSE(link(state, "a.txt"));
  EXPECT_FALSE(link(state, "b.txt"));
  EXPECT_TRUE(link(state, "c.txt"));
  ASSERT_EQ(report_.failures.size(), 2u);
  // The failures are listed, but none counts as asked because no callback was there to ask.
  EXPECT_TRUE(report_.asked_failures.empty());
}

}  // namespace
