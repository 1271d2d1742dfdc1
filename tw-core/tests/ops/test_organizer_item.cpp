/*
 * Checks the step before a planned file is moved: prepare_organizer_item compares the file with
 * the size and time in its plan entry and then makes the destination folders, and
 * prepare_organizer_plan does so for a list. The fixture holds one photo, its plan entry, and the
 * report, folder list and record that the calls fill in. Each test supplies the
 * FailureQuestionState that decides what follows a failure. The last three tests touch no files;
 * they cover cancelled errors and how errors from other layers are converted and classed.
 */
#include "tw-core/ops/organizer_item.hpp"
#include "tw-core/system_error/system_error.hpp"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

#include "organizer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using testing_organizer::uri_of;

constexpr const char* kChanged = "The file changed after the preview, so it was left where it is.";

class OrganizerItem : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/tw-organize-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Five bytes and this time are what the plan entry below expects, so the photo starts out
    // unchanged.
    write("photo.jpg", "12345", 1700000000);
    // The folders are listed parent first, so "Pictures" exists by the time "2023" is made inside
    // it.
    item_ = {.address = uri_of(root_ / "photo.jpg"),
             .size = 5,
             .modified = 1700000000,
             .folders = {uri_of(root_ / "Pictures"), uri_of(root_ / "Pictures" / "2023")}};
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const char* name, const std::string& bytes, time_t modified) {
    // The stream is a temporary that closes at the end of this statement. The time is set
    // afterwards, since a later write would move it again.
    std::ofstream(root_ / name) << bytes;
    const utimbuf times{modified, modified};
    ::utime((root_ / name).c_str(), &times);
  }
  // The state comes from the caller so that a test can carry it over several calls; the report,
  // folder list and record build up in the fixture.
  bool prepare(FailureQuestionState& state) {
    return prepare_organizer_item(state, report_, "photo.jpg", item_, made_, record_, context_);
  }

  fs::path root_;
  PlannedItem item_;
  OperationReport report_;
  // Folders already dealt with in this run; one listed here is not made again, even if it has left
  // the disk.
  std::vector<std::string> made_;
  // Lists the folders the run created itself, so one that was already there stays out.
  OrganizerRecord record_;
  OperationContext context_;
};

TEST_F(OrganizerItem, AnUnchangedFileGetsItsFoldersOnce) {
  FailureQuestionState state;
  EXPECT_TRUE(prepare(state));
  EXPECT_TRUE(fs::is_directory(root_ / "Pictures" / "2023"));
  EXPECT_EQ(made_, item_.folders);
  EXPECT_EQ(record_.created_folders, item_.folders);
  // Folders the run already made are not made again.
  fs::remove(root_ / "Pictures" / "2023");
  EXPECT_TRUE(prepare(state));
  // The folder is in made_ from the first call, so the second succeeds without making it anew.
  EXPECT_FALSE(fs::exists(root_ / "Pictures" / "2023"));
  EXPECT_TRUE(report_.failures.empty());
}

TEST_F(OrganizerItem, AFolderThatIsAlreadyThereIsFine) {
  fs::create_directories(root_ / "Pictures" / "2023");
  FailureQuestionState state;
  EXPECT_TRUE(prepare(state));
  EXPECT_TRUE(record_.created_folders.empty());
}

TEST_F(OrganizerItem, AChangedFileIsRecordedWithTheAnswerAndItsFoldersAreNotMade) {
  struct Case {
    std::function<void()> change;
  };
  // One difference at a time: another size with the same time, the same size one second later, and
  // a folder in the file's place.
  const std::vector<Case> cases = {
      {[&] { write("photo.jpg", "123456", 1700000000); }},
      {[&] { write("photo.jpg", "12345", 1700000001); }},
      {[&] {
        fs::remove(root_ / "photo.jpg");
        fs::create_directory(root_ / "photo.jpg");
      }},
  };
  for (const auto& c : cases) {
    SetUp();
    c.change();
    int asked = 0;
    FailureQuestionState state{.asker = [&](const ItemFailure& failure) {
                                 ++asked;
                                 EXPECT_EQ(failure.label, "photo.jpg");
                                 EXPECT_EQ(failure.message, kChanged);
                                 // The action kind set in the state comes through to the question
                                 // unchanged.
                                 EXPECT_EQ(failure.action, 7);
                                 return kAnswerSkip;
                               },
                               .action_kind = 7};
    // SetUp does not reset the report, so lines from the case before would still be in it.
    report_ = {};
    EXPECT_FALSE(prepare(state));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(report_.failures, std::vector<std::string>{std::string("photo.jpg: ") + kChanged});
    // Somebody was asked about this failure, so it stands in both lists.
    EXPECT_EQ(report_.asked_failures, report_.failures);
    EXPECT_FALSE(report_.cancelled);
    EXPECT_FALSE(fs::exists(root_ / "Pictures"));
    TearDown();
  }
}

TEST_F(OrganizerItem, ARetryChecksTheFileAgain) {
  // Eight bytes against the planned five, so the first check fails although the time agrees.
  write("photo.jpg", "changed!", 1700000000);
  int asked = 0;
  FailureQuestionState state{.asker = [&](const ItemFailure&) {
    ++asked;
    // The file is restored while the question is open, so the check made after the retry answer
    // finds five bytes and the planned time. A failure solved this way leaves no line in the
    // report.
    write("photo.jpg", "12345", 1700000000);  // put back as it was
    return FailureAnswer{0};
  }};
  EXPECT_TRUE(prepare(state));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(report_.failures.empty());
}

TEST_F(OrganizerItem, SkipAllAnswersLaterItemsWithoutAsking) {
  write("photo.jpg", "changed!", 1700000000);
  int asked = 0;
  // One state serves both calls, because the skip-all answer is remembered in it.
  FailureQuestionState state{.asker = [&](const ItemFailure&) {
    ++asked;
    return kAnswerSkipAll;
  }};
  EXPECT_FALSE(prepare(state));
  EXPECT_TRUE(state.skip_all);
  EXPECT_FALSE(prepare(state));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(report_.failures.size(), 2u);
  // The second failure was settled without a question but still counts as asked.
  EXPECT_EQ(report_.asked_failures.size(), 2u);
}

TEST_F(OrganizerItem, WithoutAQuestionEveryFailureIsRecordedOnce) {
  fs::remove(root_ / "photo.jpg");
  FailureQuestionState state;
  EXPECT_FALSE(prepare(state));
  EXPECT_EQ(report_.failures.size(), 1u);
  EXPECT_TRUE(report_.failures[0].starts_with("photo.jpg: "));
  EXPECT_TRUE(report_.asked_failures.empty()) << "answer 6: nobody was asked";
}

// A folder without a name, or with a name that is not UTF-8, is not made.
TEST_F(OrganizerItem, AFolderWithoutAUsableNameCannotBeMade) {
  // The first address has no last part to use as a name; the second decodes to the bytes FF FE,
  // which are not valid UTF-8.
  for (const std::string& folder : {std::string("file:///"), uri_of(root_) + "/%FF%FE"}) {
    report_ = {};
    item_.folders = {folder};
    FailureQuestionState state;
    EXPECT_FALSE(prepare(state)) << folder;
    EXPECT_EQ(report_.failures, std::vector<std::string>{"photo.jpg: The folder cannot be made."}) << folder;
  }
  // Counting the entries also catches a folder made under some unexpected name.
  std::size_t left = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root_)) ++left;
  EXPECT_EQ(left, 1u) << "only the photo is there";
}

// The folders go through the context's check of the place they are made in: a refusal fails the
// item and makes nothing.
TEST_F(OrganizerItem, TheContextsCheckCanRefuseTheFolders) {
  std::vector<std::string> asked_for;
  // A returned error refuses the place; an empty optional would allow it.
  context_.write_guard = std::make_shared<const OperationContext::WriteGuard>(
      [&](std::string_view uri) -> std::optional<NodeError> {
        asked_for.emplace_back(uri);
        return NodeError::failed("This folder is kept read-only.");
      });
  FailureQuestionState state;
  EXPECT_FALSE(prepare(state));
  EXPECT_EQ(report_.failures, std::vector<std::string>{"photo.jpg: This folder is kept read-only."});
  // The check gets the parent, root_, and not the new folder. It is asked once, since the refusal
  // of "Pictures" ends the item before "2023" is tried.
  EXPECT_EQ(asked_for, std::vector<std::string>{uri_of(root_)});
  EXPECT_FALSE(fs::exists(root_ / "Pictures"));
}

TEST_F(OrganizerItem, APlanPreparesItemsInOrderUntilCancelled) {
  write("a.txt", "aa", 1700000000);
  write("b.txt", "bb", 1700000000);
  const auto planned = [&](const char* name, std::uint64_t size) {
    return PlannedOrganizerItem{
        name, {.address = uri_of(root_ / name), .size = size, .modified = 1700000000,
               .folders = {uri_of(root_ / "Sorted")}}};
  };
  // b.txt holds two bytes but is planned with five, so it counts as changed.
  const std::vector<PlannedOrganizerItem> plan = {planned("a.txt", 2), planned("b.txt", 5),
                                                  planned("photo.jpg", 5)};
  GCancellable* cancellable = context_.cancellable.get();
  FailureQuestionState state;
  // The result holds positions in the plan. With no asker set, the failure at 1 does not stop the
  // run, and 0 and 2 remain.
  EXPECT_EQ(prepare_organizer_plan(plan, context_, state, report_, made_, record_),
            (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(report_.failures, std::vector<std::string>{std::string("b.txt: ") + kChanged});
  // Both good items want the same folder, and it is recorded once.
  EXPECT_EQ(record_.created_folders, std::vector<std::string>{uri_of(root_ / "Sorted")});

  // Once cancelled, no further item is taken.
  int asked = 0;
  FailureQuestionState cancelling{.asker = [&](const ItemFailure&) {
    ++asked;
    // The answer is only a skip, so it is the cancelled context that ends the run.
    g_cancellable_cancel(cancellable);
    return kAnswerSkip;
  }};
  report_ = {};
  // a.txt matches its plan entry and would be taken, so an empty result shows that the loop
  // stopped before it.
  const std::vector<PlannedOrganizerItem> second = {planned("b.txt", 5), planned("a.txt", 2)};
  EXPECT_TRUE(prepare_organizer_plan(second, context_, cancelling, report_, made_, record_).empty());
  EXPECT_EQ(asked, 1);
}

TEST(FailureQuestion, CancelledErrorsAskNothingAndMarkTheReport) {
  int asked = 0;
  FailureQuestionState state{.asker = [&](const ItemFailure&) {
    ++asked;
    return kAnswerSkip;
  }};
  EXPECT_EQ(ask_item_failure_question(state, "x", FileOpError::cancelled()), kAnswerCancel);
  EXPECT_EQ(asked, 0);
  OperationReport report;
  // A cancelled error marks the report but adds no line, as no item is at fault.
  item_error_message(report, "x", FileOpError::cancelled(), kAnswerCancel);
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.failures.empty());
  // The assignment empties the report and passes it on. A real error answered with cancel leaves
  // both the mark and its line.
  item_error_message(report = {}, "x", FileOpError::other("Boom."), kAnswerCancel);
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(report.failures, std::vector<std::string>{"x: Boom."});
}

TEST(FailureEntries, ClassFollowsTheErrorKind) {
  using K = FileOpError::Kind;
  // Exists and Other share class 5, so the class alone cannot tell them apart.
  const std::vector<std::pair<K, std::uint8_t>> cases = {
      {K::NotFound, 3}, {K::PermissionDenied, 0}, {K::Exists, 5}, {K::Other, 5}};
  for (const auto& [kind, failure_class] : cases) {
    const auto failure = ItemFailure::from_error("a.txt", 2, FileOpError{kind, "Text."});
    EXPECT_EQ(failure.failure_class, failure_class);
    EXPECT_EQ(failure.message, "Text.");
    EXPECT_EQ(failure.label, "a.txt");
  }
  const auto from_gio = FileOpError::from_gio(g_error_new_literal(
      G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Error opening \u201C/srv/a\u201D: No such file"));
  // The path is taken from between the curly quotes and put before the system's sentence; the rest
  // of the GLib message is dropped.
  EXPECT_EQ(from_gio, (FileOpError{K::NotFound, "/srv/a: The system cannot find the file specified."}));
  EXPECT_EQ(FileOpError::from_gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "x")),
            FileOpError::cancelled());
}

TEST(FileOpErrors, PrimitiveAndSystemErrorsKeepTheirTextUnderTheCoarserKind) {
  using N = NodeError::Kind;
  using K = FileOpError::Kind;
  // Several kinds fall together under Other, such as NoSpace and Busy, and ReplaceUnsupported
  // joins NotSupported. The sentence is carried over, so it is what still tells them apart.
  const std::vector<std::pair<N, K>> node_cases = {
      {N::NotFound, K::NotFound},           {N::Exists, K::Exists},
      {N::NotMounted, K::NotMounted},       {N::NotSupported, K::NotSupported},
      {N::ReplaceUnsupported, K::NotSupported}, {N::PermissionDenied, K::PermissionDenied},
      {N::RecoveryRequired, K::Other},      {N::NoSpace, K::Other},
      {N::Busy, K::Other},                  {N::InsideSource, K::Other},
      {N::Failed, K::Other}};
  for (const auto& [node, coarse] : node_cases) {
    SCOPED_TRACE(static_cast<int>(node));
    EXPECT_EQ(FileOpError::from_node_error(NodeError{node, "Text."}), (FileOpError{coarse, "Text."}));
  }
  // Tested apart from the table, because a cancelled error must equal the one fixed value that
  // other code compares with.
  EXPECT_EQ(FileOpError::from_node_error(NodeError::cancelled()), FileOpError::cancelled());

  const std::vector<std::pair<int, K>> io_cases = {
      {ENOENT, K::NotFound}, {EACCES, K::PermissionDenied}, {EEXIST, K::Exists},
      {ENOSPC, K::Other},    {ENOTDIR, K::Other},           {EBUSY, K::Other}};
  for (const auto& [number, coarse] : io_cases) {
    SCOPED_TRACE(number);
    // The same IoError feeds both the conversion and the expected text, so the test does not
    // depend on the wording.
    const IoError io = IoError::from_errno(number);
    const FileOpError error = FileOpError::from_io(io);
    EXPECT_EQ(error.kind, coarse);
    EXPECT_EQ(error.sentence, system_error_text(io));
    EXPECT_FALSE(error.sentence.empty());
  }
}

}  // namespace
}  // namespace tw
