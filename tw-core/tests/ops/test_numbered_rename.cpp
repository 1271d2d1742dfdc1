/*
 * Checks giving a selection one base name with rising numbers, first as plain values through
 * prepare_numbered_base and numbered_name, then with numbered_rename_worker on real files in a
 * scratch folder. The fixture's helpers create an entry and return the item that describes it, so
 * the worker's list matches the disk unless a test adds an item by hand. Results are read back
 * from the folder listing, the report and the undo pairs.
 */
#include "tw-core/ops/numbered_rename.hpp"

#include <gtest/gtest.h>

#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

class NumberedRename : public testing::ScratchTest {
 protected:
  NumberedRenameItem file(const std::string& name) {
    // The content is the file's first name, so a later read tells which source ended up under a
    // new name.
    write(name, name);
    return {uri(name), name, false};
  }
  NumberedRenameItem folder(const std::string& name) {
    std::filesystem::create_directories(path(name));
    return {uri(name), name, true};
  }
  // This method hides the base class's names, so the qualified call is needed to avoid calling
  // itself.
  std::vector<std::string> names() const { return ScratchTest::names(""); }
};

TEST_F(NumberedRename, BasesAreCheckedBeforeAnything) {
  NumberedRenameItem jpg{"file:///x/a.jpg", "a.jpg", false};
  NumberedRenameItem hidden{"file:///x/.profile", ".profile", false};
  NumberedRenameItem archive{"file:///x/archive.tar.gz", "archive.tar.gz", false};
  struct Case {
    const char* what;
    std::string base, reference;
    bool reference_has_no_extension;
    std::string result;  // the base, or "!" and the refusal
  } cases[] = {
      {"repeated extension cut", "Trip.JPG", "a.jpg", false, "Trip"},
      {"another extension kept", "Trip.JPG", "a.png", false, "Trip.JPG"},
      {"flag keeps it", "Trip.JPG", "a.jpg", true, "Trip.JPG"},
      {"trailing space only", "  Trip \u2003\v\u0085", "a.jpg", false, "  Trip"},
      {"only spaces", "   ", "a.jpg", false, "!Enter a name for the items."},
      {"blank and the extension", " .jpg", "a.jpg", false, "!Enter a name for the items."},
      {"slash", "a/b", "a.jpg", false, "!A name cannot contain slashes or control characters."},
      {"too long once numbered", std::string(249, 'n'), "a.jpg", false, "!This name is longer than 255 bytes."},
  };
  for (const auto& c : cases) {
    // Two items are numbered, so the longest result for the last case is 249 bytes of base, 4 of "
    // (2)" and 4 of ".jpg": 257, over the limit of 255.
    auto base = prepare_numbered_base({{jpg, jpg}, c.base, c.reference, c.reference_has_no_extension});
    // A refusal is compared as "!" and its sentence, so one column holds both kinds of result.
    EXPECT_EQ(base ? *base : "!" + base.error().sentence, c.result) << c.what;
  }
  // A leading dot does not start an extension, so nothing follows the number; of "archive.tar.gz"
  // only the last part is kept.
  EXPECT_EQ(numbered_name("Trip", 1, hidden), "Trip (1)");
  EXPECT_EQ(numbered_name("Trip", 12, archive), "Trip (12).gz");
}

TEST_F(NumberedRename, NumbersRiseAndPassOverTakenNames) {
  std::vector<NumberedRenameItem> items = {file("a.jpg"), file("b.JPG"), file("c.png"), folder("d")};
  // This blocks number 2 for b.JPG, which moves on to 3. Numbers are not reused, so c.png gets 4
  // and the folder 5.
  write("Trip (2).JPG", "taken");
  OperationContext context;
  auto run = numbered_rename_worker({items, "Trip", "a.jpg", false}, context);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_TRUE(run->report.failures.empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"Trip (1).jpg", "Trip (2).JPG", "Trip (3).JPG", "Trip (4).png", "Trip (5)"}));
  EXPECT_EQ(read("Trip (3).JPG"), "b.JPG");
  ASSERT_TRUE(run->undo);
  // One pair for each of the four renamed items; the file that was in the way is not among them.
  EXPECT_EQ(std::get<undo::Renames>(run->undo->value).pairs.size(), 4u);
  // An item that already has its numbered name keeps it, with no undo pair.
  auto again = numbered_rename_worker({{{uri("Trip (1).jpg"), "Trip (1).jpg", false}}, "Trip", "Trip (1).jpg", false}, context);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->undo);
  EXPECT_TRUE(std::filesystem::exists(path("Trip (1).jpg")));
}

TEST_F(NumberedRename, FailuresAskAndCancellingKeepsWhatWasDone) {
  // The middle item is never written to disk, so its rename fails.
  std::vector<NumberedRenameItem> items = {file("a.txt"), {uri("gone.txt"), "gone.txt", false}, file("c.txt")};
  OperationContext context;
  int asked = 0;
  context.on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure& failure) {
    ++asked;
    EXPECT_EQ(failure.label, "gone.txt");
    return kAnswerCancel;
  });
  auto run = numbered_rename_worker({items, "N", "a.txt", false}, context);
  // A cancelled run still returns a value and not an error, so the undo for the finished a.txt can
  // be reached.
  ASSERT_TRUE(run);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(run->report.cancelled);
  EXPECT_EQ(names(), (std::vector<std::string>{"N (1).txt", "c.txt"}));
  ASSERT_TRUE(run->undo);
  EXPECT_EQ(std::get<undo::Renames>(run->undo->value).pairs.size(), 1u);
}

}  // namespace
}  // namespace tw
