#include "tw-core/ops/batch_rename.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The braces evaluate from left to right, so the address is built from name before the last use
// moves it away. Reordering the fields would leave an empty name in the address.
BatchRenameItem file(std::string name) { return {"file:///x/" + name, std::move(name), false}; }
BatchRenameItem folder(std::string name) { return {"file:///x/" + name, std::move(name), true}; }

// The length of the first run is a minimum width: "Scan ###" with 8 pads to 008, while "##" with
// 100 keeps all three digits. A later run stays literal, so "#-#" with 2 gives "2-#".
TEST(BatchRename, NumbersTheFirstRunOfHashesWithItsWidth) {
  const struct {
    const char* base;
    std::int64_t number;
    const char* name;
  } cases[] = {
      {"New name #", 1, "New name 1"},      {"Scan ###", 8, "Scan 008"},
      {"Scan ###", 10, "Scan 010"},         {"##", 100, "100"},  // the width never cuts
      {"#-#", 2, "2-#"},                    {"No hash", 5, "No hash"},
      {"#", 0, "0"},                        {"#", 2147483648LL, "2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(number_batch_name(c.base, c.number), c.name);
  }
}

TEST(BatchRename, PlanKeepsEachExtensionAndRefusesWithTheFirstProblem) {
  using Names = std::vector<std::string>;
  // Without a hash, planned names may still differ: "Same.txt" and the folder "Same" pass because
  // a folder gets no extension back, whereas two .txt files would both become "Same.txt". The last
  // row is 250 letters plus six padded digits, 256 bytes and so one too many.
  const struct {
    const char* label;
    std::vector<BatchRenameItem> items;
    std::string base;
    std::int32_t start;
    // Either this is set and the plan must succeed, or it is nullopt and refusal holds the
    // expected message.
    std::optional<Names> names;
    const char* refusal;
  } cases[] = {
      {"numbers from the start", {file("a.JPG"), file("b.png"), file("c")}, "Holiday #", 1,
       Names{"Holiday 1.JPG", "Holiday 2.png", "Holiday 3"}, nullptr},
      {"the own extension after a typed one", {file("a.JPG")}, "Holiday #.txt", 1,
       Names{"Holiday 1.txt.JPG"}, nullptr},
      {"double suffixes stay whole", {file("b.tar.gz")}, "Backup ##", 7, Names{"Backup 07.tar.gz"}, nullptr},
      {"trimmed before numbering", {file("a.txt")}, " \t\u3000Report #\u00a0 ", 1, Names{"Report 1.txt"},
       nullptr},
      {"no hash, one item", {file("a.txt")}, "Plain", 1, Names{"Plain.txt"}, nullptr},
      {"no hash, a file and a folder", {file("a.txt"), folder("b.txt")}, "Same", 1,
       Names{"Same.txt", "Same"}, nullptr},
      {"no hash, one extension twice", {file("a.txt"), file("b.txt")}, "Same", 1, std::nullopt,
       "Add # to the name, so each item gets its own number."},
      {"only white space", {file("a")}, " \u2003 ", 1, std::nullopt, "Enter a name for the items."},
      {"a slash", {file("a")}, "a/#", 1, std::nullopt, "A name cannot contain slashes or control characters."},
      {"padding past 255 bytes", {file("a")}, std::string(250, 'n') + std::string(6, '#'), 1, std::nullopt,
       "This name is longer than 255 bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto plan = plan_batch_rename({c.items, c.base, c.start});
    if (c.names) {
      ASSERT_TRUE(plan) << plan.error().message();
      EXPECT_EQ(*plan, *c.names);
    } else {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error(), FileOpError::other(c.refusal));
    }
  }
}

class BatchRenameRun : public testing::ScratchTest {
 protected:
  BatchRenameItem item(const std::string& name) {
    write(name, name);
    return {uri(name), name, false};
  }
  // Hides the base method of the same name, so the call has to be qualified; the empty argument
  // lists the scratch root.
  std::vector<std::string> names() const { return ScratchTest::names(""); }
};

TEST_F(BatchRenameRun, ANameStillHeldFailsAndTheRunGoesOnWithOneUndoStep) {
  BatchRenameOptions options{{item("Photo 1.jpg"), item("Photo 2.jpg")}, "Photo #", 2};
  OperationContext context;
  auto run = run_batch_rename(options, context);
  ASSERT_TRUE(run);
  // The first meets "Photo 2.jpg" still in place; the second becomes "Photo 3.jpg".
  EXPECT_EQ(run->report.failures,
            (std::vector<std::string>{
                "Photo 1.jpg: An item named “Photo 2.jpg” already exists. Nothing was overwritten."}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Photo 1.jpg", "Photo 3.jpg"}));
  // The content is the old name, which proves that the second item moved here.
  EXPECT_EQ(read("Photo 3.jpg"), "Photo 2.jpg");
  EXPECT_EQ(run->report.settled, (std::vector<std::string>{uri("Photo 3.jpg")}));
  // The failed item leaves no pair behind, so undo touches just the file that moved.
  EXPECT_EQ(run->undo, (UndoStep{undo::Renames{{{uri("Photo 2.jpg"), uri("Photo 3.jpg")}}}}));
}

TEST_F(BatchRenameRun, ARefusedPlanTouchesNothingAndCancellingStopsBeforeTheNextItem) {
  BatchRenameOptions same{{item("a.txt"), item("b.txt")}, "Same", 1};
  OperationContext context;
  auto refused = run_batch_rename(same, context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), FileOpError::other("Add # to the name, so each item gets its own number."));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));

  // The failure question cancels at the second item; the first stays done and undoable.
  BatchRenameOptions options{{item("c.txt"), item("d.txt"), item("e.txt")}, "N #", 1};
  // Takes the name planned for d.txt, so the run has to ask about the second of its three items.
  write("N 2.txt", "blocker");
  int asked = 0;
  context.on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure& failure) {
    ++asked;
    EXPECT_EQ(failure.label, "d.txt");
    // e.txt is still waiting when the question comes.
    EXPECT_TRUE(failure.more_items);
    return kAnswerCancel;
  });
  auto run = run_batch_rename(options, context);
  ASSERT_TRUE(run);
  // A single question shows that the cancel ended the run before e.txt was tried.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(run->report.cancelled);
  EXPECT_EQ(read("N 2.txt"), "blocker");
  EXPECT_TRUE(fs::exists(path("e.txt")));
  EXPECT_EQ(run->undo, (UndoStep{undo::Renames{{{uri("c.txt"), uri("N 1.txt")}}}}));
}

}  // namespace
}  // namespace tw
