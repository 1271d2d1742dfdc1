/*
 * Checks the path from a typed name to a renamed item. Name validation, extension splitting and
 * staging names are tested as plain functions, and the renames run on real files in a scratch
 * folder. A rename gives back either an outcome, from which the undo step is made, or an error
 * with a sentence for the user. The wrapper that asks about failures turns such an error into a
 * question, a retry or an entry in the report. After a refusal the tests look at the folder again,
 * since a refused rename must leave names and contents as they were.
 */
#include "tw-core/ops/rename.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tw-core/tests/transfer/transfer_fixture.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// These sentences are compared whole, curly quotes included, so a change of wording in the
// validator has to be made here too.
constexpr const char* kEmpty = "Enter a non-empty file name, not “.” or “..”.";
constexpr const char* kSlash = "A name cannot contain slashes or control characters.";
constexpr const char* kLong = "This name is longer than 255 bytes.";

// Slashes of both kinds, ASCII control characters and DEL are refused. Characters such as colon,
// question mark and asterisk pass, as do outer spaces and the control character at code point 133,
// whose UTF-8 bytes both lie above the ASCII range.
TEST(ValidateFileName, EachRuleGivesItsMessageAndTheRestPass) {
  // The length limit counts bytes, not characters: 85 of these signs make 255 bytes and would fit,
  // the 86th brings the name to 258.
  const std::string three_byte = "\xe2\x82\xac";  // the euro sign
  std::string eighty_six;
  for (int i = 0; i < 86; ++i) eighty_six += three_byte;
  const struct {
    // A std::string with an explicit length, because a plain C string would end at the embedded
    // NUL and the case would test just "nul".
    std::string name;
    const char* message;  // null: passes
  } cases[] = {
      {"", kEmpty},
      {".", kEmpty},
      {"..", kEmpty},
      {"...", nullptr},
      {".a", nullptr},
      {"a/b", kSlash},
      {"a\\b", kSlash},
      {"/", kSlash},
      {"a:b", nullptr},
      {"a?b*<>|\"", nullptr},
      {"  spaces at both ends  ", nullptr},
      {"tab\there", kSlash},
      {"del\x7f", kSlash},
      {std::string("nul\0byte", 8), kSlash},
      {"next line \xc2\x85 passes", nullptr},  // code point 133
      {std::string(255, 'a'), nullptr},
      {std::string(256, 'a'), kLong},
      {eighty_six, kLong},  // 86 characters, 258 bytes
      // The first rule broken wins: a long name with a slash is refused for the slash.
      {std::string(300, 'a') + "/", kSlash},
  };
  for (const auto& c : cases) {
    // PrintToString escapes control characters, so a failing case can be read in the output.
    SCOPED_TRACE(::testing::PrintToString(c.name));
    auto result = validate_file_name(c.name);
    if (c.message == nullptr) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, c.name) << "the name is given back unchanged";
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.message);
    }
  }
}

// The result keeps its leading dot and the letter case of the name, though the double suffixes are
// recognised in any case. A lone leading dot starts no extension, and a double suffix needs
// something in front of it.
TEST(SplitExtension, DoubleSuffixesDotsAndWholeNames) {
  const struct {
    // The non-ASCII name is written in pieces because a hex escape runs on as long as hex digits
    // follow: the "c" after \xaf would otherwise become part of the escape.
    const char* name;
    // True treats the whole name as the stem, so "folder.tar.gz" yields an empty extension.
    bool whole;
    const char* extension;
  } cases[] = {
      {"photo.JPG", false, ".JPG"},
      {"backup.TAR.GZ", false, ".TAR.GZ"},
      {"x.tar.zst", false, ".tar.zst"},
      {"x.tar.bz2", false, ".tar.bz2"},
      {"x.tar.xz", false, ".tar.xz"},
      {"x.Tar.Lz", false, ".Tar.Lz"},
      {".tar.gz", false, ".gz"},  // exactly the suffix: only the last part
      {".tar.zst", false, ".zst"},
      {"archive.tar", false, ".tar"},
      {"x.gz", false, ".gz"},
      {".bashrc", false, ""},
      {"README", false, ""},
      {"notes.", false, "."},
      {"a.b.c", false, ".c"},
      {"\xc3\x9c" "n\xc3\xaf" "c.tar.gz", false, ".tar.gz"},
      {"folder.tar.gz", true, ""},
      {"photo.JPG", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_extension(c.name, c.whole), c.extension);
  }
}

// The names are only reserved here, no file is made. Two calls in a row must differ, or two
// operations in one folder could stage onto the same file.
TEST(StagingName, FreshPrivateNamesOfTheFixedShape) {
  auto first = reserve_private_staging_name();
  auto second = reserve_private_staging_name();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  const std::regex shape(R"(\.orvalend-transfer-[0-9a-f]{32}\.part)");
  for (const std::string& name : {*first, *second}) {
    // 19 characters of prefix, 32 hex digits and 5 characters of ".part" make 56.
    EXPECT_EQ(name.size(), 56u);
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
  }
}

class RenameItem : public testing::ScratchTest {
 protected:
  // This hides the base class's names(folder), so a test that lists a subfolder has to write
  // ScratchTest::names.
  std::vector<std::string> names() const { return ScratchTest::names(""); }
  // A rename keeps the inode number, while a copy put beside the original gets another, so
  // comparing the number shows that the item itself was moved. lstat looks at a link and not at
  // its target.
  ino_t inode(const std::string& name) const {
    struct stat st{};
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. On
    // failure the zeroed struct yields 0.
    EXPECT_EQ(::lstat(path(name).c_str(), &st), 0) << name;
    return st.st_ino;
  }

  OperationContext context_;
};

TEST_F(RenameItem, RenamesWithAnUndoStepAndLeavesTheOwnNameAlone) {
  write("draft.txt", "text");
  const ino_t before = inode("draft.txt");
  auto done = rename_item(uri("draft.txt"), "final.txt", context_);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(*done, (RenameOutcome{uri("draft.txt"), uri("final.txt"), "final.txt"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"final.txt"}));
  EXPECT_EQ(inode("final.txt"), before);
  // The step lists the old place first and the new one second; undoing goes from the second to the
  // first.
  EXPECT_EQ(done->undo_step(), (UndoStep{undo::Renames{{{uri("draft.txt"), uri("final.txt")}}}}));

  // The own current name: nothing is touched and there is nothing to undo.
  auto same = rename_item(uri("final.txt"), "final.txt", context_);
  ASSERT_TRUE(same);
  // Equal locations are how the outcome says that nothing happened, and undo_step() answers them
  // with no step.
  EXPECT_EQ(same->old_uri, same->new_uri);
  EXPECT_EQ(same->undo_step(), std::nullopt);
  EXPECT_EQ(inode("final.txt"), before);
}

TEST_F(RenameItem, NeverOverwritesATakenName) {
  write("a.txt", "first");
  write("b.txt", "second");
  fs::create_directory(path("folder"));
  // A file and a folder as the taken name. An empty folder matters here, because a bare rename
  // call treats files and folders differently when the target exists.
  for (const char* taken : {"b.txt", "folder"}) {
    SCOPED_TRACE(taken);
    auto done = rename_item(uri("a.txt"), taken, context_);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, FileOpError::Kind::Exists);
    EXPECT_EQ(done.error().sentence,
              std::string("An item named “") + taken + "” already exists. Nothing was overwritten.");
  }
  EXPECT_EQ(read("a.txt"), "first");
  EXPECT_EQ(read("b.txt"), "second");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "folder"}));
}

TEST_F(RenameItem, ChangesOnlyTheLetterCaseThroughAPrivateNameAndLeavesNoneBehind) {
  write("report.txt", "text");
  fs::create_directory(path("photos"));
  const ino_t file = inode("report.txt");
  const ino_t folder = inode("photos");
  auto done = rename_item(uri("report.txt"), "Report.TXT", context_);
  ASSERT_TRUE(done) << done.error().message();
  auto again = rename_item(uri("photos"), "Photos", context_);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(names(), (std::vector<std::string>{"Photos", "Report.TXT"}));
  EXPECT_EQ(inode("Report.TXT"), file);
  EXPECT_EQ(inode("Photos"), folder);
  // The step names the first and last places alone; the private name used in between must not show
  // up in the history.
  EXPECT_EQ(done->undo_step(), (UndoStep{undo::Renames{{{uri("report.txt"), uri("Report.TXT")}}}}));
}

TEST_F(RenameItem, ACaseOnlyRenameOntoAnotherItemOfThatNameIsRefused) {
  // A folder that tells case apart may hold both; the other one is never replaced.
  write("a.txt", "lower");
  // This relies on a scratch folder that tells case apart. In one that does not, the write would
  // land in a.txt and the check for "lower" below would fail.
  write("A.txt", "upper");
  auto done = rename_item(uri("a.txt"), "A.txt", context_);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, FileOpError::Kind::Exists);
  EXPECT_EQ(read("a.txt"), "lower");
  EXPECT_EQ(read("A.txt"), "upper");
  EXPECT_EQ(names(), (std::vector<std::string>{"A.txt", "a.txt"}));
}

TEST_F(RenameItem, RefusalsComeBeforeAnythingIsTouched) {
  write("item", "x");
  // A bad name, the root, a share, and the context's own check, each with its wording.
  auto bad = rename_item(uri("item"), "a/b", context_);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), FileOpError::other(kSlash));

  auto root = rename_item("file:///", "other", context_);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error(), FileOpError::other("Cannot rename a filesystem root."));

  auto share = rename_item("smb://server/share", "other", context_);
  ASSERT_FALSE(share);
  EXPECT_EQ(share.error().kind, FileOpError::Kind::Other);
  // Only the opening of the sentence is fixed here, so the rest may change freely.
  EXPECT_TRUE(share.error().sentence.starts_with("Open the network share first")) << share.error().sentence;

  // How a guard's refusal is translated: cancelled, not mounted and permission denied keep their
  // kind, ReplaceUnsupported becomes NotSupported, and Busy falls back to Other. The guard's
  // message is kept in each of the last four.
  const struct {
    NodeError refusal;
    FileOpError expected;
  } guards[] = {
      {NodeError::cancelled(), FileOpError::cancelled()},
      {{NodeError::Kind::NotMounted, "not mounted"}, {FileOpError::Kind::NotMounted, "not mounted"}},
      {{NodeError::Kind::ReplaceUnsupported, "no"}, {FileOpError::Kind::NotSupported, "no"}},
      {{NodeError::Kind::PermissionDenied, "locked"}, {FileOpError::Kind::PermissionDenied, "locked"}},
      {{NodeError::Kind::Busy, "busy"}, FileOpError::other("busy")},
  };
  std::vector<std::string> asked;
  for (const auto& g : guards) {
    OperationContext guarded;
    guarded.write_guard = std::make_shared<const OperationContext::WriteGuard>(
        [&](std::string_view at) -> std::optional<NodeError> {
          asked.emplace_back(at);
          return g.refusal;
        });
    auto refused = rename_item(uri("item"), "renamed", guarded);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), g.expected);
  }
  // One question per rename: a refusal at the first location ends it without asking about another.
  ASSERT_EQ(asked.size(), std::size(guards));
  EXPECT_EQ(asked.front(), uri("item")) << "the check is given the item's location";
  EXPECT_EQ(names(), (std::vector<std::string>{"item"}));
}

TEST_F(RenameItem, AFolderWithoutWritePermissionNamesTheItem) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  write("locked/old name.txt", "x");
  // Read and search rights remain, so the item can still be found, but changing a folder's entries
  // needs write permission on the folder.
  ASSERT_EQ(::chmod(path("locked").c_str(), 0555), 0);
  // The case-only change goes through a private name, yet its error has to speak of the item the
  // user knows.
  for (const char* target : {"new.txt", "OLD NAME.txt"}) {  // also the case-only road
    SCOPED_TRACE(target);
    auto done = rename_item(uri("locked/old name.txt"), target, context_);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), (FileOpError{FileOpError::Kind::PermissionDenied,
                                         "You don't have permission to rename “old name.txt” here."}));
  }
  ::chmod(path("locked").c_str(), 0700);
  EXPECT_EQ(ScratchTest::names("locked"), (std::vector<std::string>{"old name.txt"}));
}

TEST_F(RenameItem, FailureQuestionRetriesSkipsAllAndRecordsUnderTheLabel) {
  write("a", "a");
  write("b", "b");
  write("taken", "kept");
  std::vector<ItemFailure> asked;
  // The first answer means retry, the second skips this and later failures. A third question would
  // read from an empty list, so the remembered answer is what keeps this test valid.
  std::vector<FailureAnswer> answers = {1, kAnswerSkipAll};
  auto ask = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure& failure) {
    asked.push_back(failure);
    const FailureAnswer answer = answers.front();
    answers.erase(answers.begin());
    // A retry alone would meet the same obstacle. Moving the blocker aside lets it succeed and
    // leaves "moved away" as a taken name for the later step.
    if (is_retry_answer(answer)) fs::rename(path("taken"), path("moved away"));
    return answer;
  });
  FailurePrompt prompt(ask, 7);
  OperationReport report;
  // A retry after the blocker went away renames.
  auto first = rename_with_failure_question(uri("a"), "taken", "a", true, prompt, report, context_);
  ASSERT_TRUE(first);
  EXPECT_EQ(read("taken"), "a");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].label, "a");
  // The 7 given to the prompt comes back unchanged in each question.
  EXPECT_EQ(asked[0].action, 7);
  EXPECT_TRUE(asked[0].more_items);
  EXPECT_EQ(asked[0].message, "An item named “taken” already exists. Nothing was overwritten.");
  // Skip all is answered once, then remembered for the run.
  EXPECT_FALSE(rename_with_failure_question(uri("b"), "taken", "b", true, prompt, report, context_));
  // Also blocked, but no question follows. The failure still goes into the report, under the label
  // "b".
  EXPECT_FALSE(rename_with_failure_question(uri("b"), "moved away", "b", false, prompt, report, context_));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(report.failures,
            (std::vector<std::string>{"b: An item named “taken” already exists. Nothing was overwritten.",
                                      "b: An item named “moved away” already exists. Nothing was overwritten."}));
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(read("b"), "b");
  EXPECT_EQ(read("moved away"), "kept");

  // Without a question the failure is recorded as not asked; a cancelled run records none.
  FailurePrompt silent(nullptr, 7);
  OperationReport quiet;
  EXPECT_FALSE(rename_with_failure_question(uri("b"), "taken", "b", false, silent, quiet, context_));
  EXPECT_EQ(quiet.failures.size(), 1u);
  // The two lists differ on purpose: `failures` has every failure, while `asked_failures` leaves
  // out one that nobody was asked about.
  EXPECT_TRUE(quiet.asked_failures.empty());
  OperationContext cancelled;
  g_cancellable_cancel(cancelled.cancellable.get());
  OperationReport stopped;
  // "free" is not taken, so the cancelled context is the one thing that stops this rename. It sets
  // the report's flag instead of adding a failure.
  EXPECT_FALSE(rename_with_failure_question(uri("b"), "free", "b", false, prompt, stopped, cancelled));
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_TRUE(stopped.failures.empty());
  EXPECT_EQ(read("b"), "b");
}

}  // namespace
}  // namespace tw
