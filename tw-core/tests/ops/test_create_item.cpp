// New files and folders: a name is checked before anything is made, a taken name is never
// overwritten, and a numbered folder takes the first free number of its series.
#include "tw-core/ops/create_item.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tw-core/tests/ops/organizer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing_organizer::uri_of;

// Gives each test its own empty folder and a fresh context, so that tests can count entries and
// can't meet each other's names.
class CreateItem : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. The path is copied to root_ afterwards.
    char pattern[] = "/tmp/tw-create-item-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Counts direct children alone; what lies inside a subfolder doesn't add to it.
  std::size_t entries() const { return std::distance(fs::directory_iterator(root_), fs::directory_iterator()); }

  fs::path root_;
  OperationContext context_;
};

TEST_F(CreateItem, FilesAndFoldersAreMadeEmptyAndATakenNameIsLeftAlone) {
  auto file = create_item(uri_of(root_), "notes.txt", false, context_);
  ASSERT_TRUE(file.has_value()) << file.error().message();
  EXPECT_EQ(*file, (CreatedItem{uri_of(root_ / "notes.txt"), false}));
  EXPECT_EQ(fs::file_size(root_ / "notes.txt"), 0u);
  auto folder = create_item(uri_of(root_), "Projects", true, context_);
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(fs::is_directory(root_ / "Projects"));

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // calls below meet the file.
  std::ofstream(root_ / "kept.txt") << "keep me";
  // A file blocks a new folder of the same name just as it blocks a new file, and both get the
  // same message.
  for (bool as_folder : {false, true}) {
    auto taken = create_item(uri_of(root_), "kept.txt", as_folder, context_);
    ASSERT_FALSE(taken.has_value()) << as_folder;
    EXPECT_EQ(taken.error().kind, FileOpError::Kind::Exists);
    EXPECT_EQ(taken.error().message(), "An item named “kept.txt” already exists. Nothing was overwritten.");
  }
  std::ifstream in(root_ / "kept.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST_F(CreateItem, RefusalsComeBeforeAnythingIsMade) {
  // A context of its own, because a cancelled one stays cancelled and would spoil the other rows
  // if shared.
  OperationContext cancelled;
  g_cancellable_cancel(cancelled.cancellable.get());
  const struct {
    std::string parent;
    const char* name;
    // A pointer, so that each row can choose between the usable and the cancelled context without
    // a copy.
    const OperationContext* context;
    FileOpError::Kind kind;
    const char* message;  // "" when only the kind matters
  } cases[] = {
      {uri_of(root_), "", &context_, FileOpError::Kind::Other, ""},
      {uri_of(root_), "a/b", &context_, FileOpError::Kind::Other, ""},
      {"smb://nas/", "new", &context_, FileOpError::Kind::Other,
       "Open a network share before creating files or folders."},
      {uri_of(root_), "new", &cancelled, FileOpError::Kind::Cancelled, ""},
  };
  for (const auto& c : cases) {
    auto made = create_item(c.parent, c.name, true, *c.context);
    ASSERT_FALSE(made.has_value()) << c.name;
    EXPECT_EQ(made.error().kind, c.kind) << c.name;
    if (*c.message != '\0') {
      EXPECT_EQ(made.error().message(), c.message);
    }
    // Rows that leave the text open must still give the user something to read.
    EXPECT_FALSE(made.error().message().empty()) << c.name;
  }
  // Checked once after all rows: a single item made by any of them would show up here.
  EXPECT_EQ(entries(), 0u);
}

// Projects and Projects (2) are taken (the second by a file): the next is Projects (3), and the
// number 1 is never used.
TEST_F(CreateItem, ANumberedFolderTakesTheFirstFreeNumber) {
  fs::create_directory(root_ / "Projects");
  // Opening the stream is what creates the file; nothing is written to it. A number counts as
  // taken whether a file or a folder holds it.
  std::ofstream(root_ / "Projects (2)") << "";
  auto made = create_numbered_folder(uri_of(root_), "Projects", context_);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_EQ(made->address, uri_of(root_ / "Projects (3)"));
  EXPECT_TRUE(fs::is_directory(root_ / "Projects (3)"));
  EXPECT_FALSE(fs::exists(root_ / "Projects (1)"));
  // A slash is no name clash, so trying higher numbers can't help and the call has to return the
  // error.
  auto bad = create_numbered_folder(uri_of(root_), "a/b", context_);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind, FileOpError::Kind::Other) << "another error ends the series at once";
}

}  // namespace
}  // namespace tw
