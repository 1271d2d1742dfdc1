// Lifting the lone folder out of a freshly extracted folder.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <format>
#include <fstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/ops/lift_folder.hpp"

// Another program that makes an empty folder under the lifted folder's name just before the
// rename: set by the test, read by the renames below.
static std::string g_racing_folder;

// Makes the racing folder at the moment a rename aims at its name, then disarms itself so that it
// acts once. The target may be a bare name relative to a directory descriptor or a full path, so
// both forms match: for a racing folder "/tmp/r/Photos", "Photos" and "/tmp/r/Photos" fire, while
// "Photos (2)" does not.
static void make_racing_folder(const char* new_name) {
  if (g_racing_folder.empty() || new_name == nullptr) return;
  const std::string_view name(new_name);
  // This view points into g_racing_folder, so it must not be used after the clear below.
  const std::string_view racing = std::string_view(g_racing_folder).substr(
      g_racing_folder.rfind('/') + 1);
  if (name == racing || name.ends_with("/" + std::string(racing))) {
    ::mkdir(g_racing_folder.c_str(), 0700);
    // The empty string is also the sign to the test that the name was tried.
    g_racing_folder.clear();
  }
}

// A definition in the test program is found before the C library's, so the renames of the code
// under test pass through here.
extern "C" int rename(const char* from, const char* to) noexcept {
  make_racing_folder(to);
  using Rename = int (*)(const char*, const char*);
  // RTLD_NEXT finds the C library's function behind this one; calling rename by name would only
  // recurse.
  static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

// The same hook for the call that takes flags, which are handed on unchanged so that a no-replace
// request still holds.
extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) noexcept {
  make_racing_folder(to);
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
  static const auto real = reinterpret_cast<Renameat2>(::dlsym(RTLD_NEXT, "renameat2"));
  return real(from_dir, from, to_dir, to, flags);
}

namespace tw {
namespace {

namespace fs = std::filesystem;

class LiftFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // string.
    std::string pattern = std::string(g_get_tmp_dir()) + "/tw-lift-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // With an error code, a failed clean-up does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static std::string uri(const fs::path& p) {
    Ref<GFile> file = adopt(g_file_new_for_path(p.c_str()));
    // GLib hands over this string, so it is copied and then freed here.
    char* text = g_file_get_uri(file.get());
    std::string result(text);
    g_free(text);
    return result;
  }
  ExtractionOutcome received(const std::string& name) const {
    return {uri(root_ / name), name, "archive.zip", "3 items", uri(root_), false};
  }
  void write(const std::string& relative) const {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << "x";
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // The iterator also gives names that start with a dot, so a leftover private folder would show
    // up. Its order is unspecified, hence the sort.
    for (auto& e : fs::directory_iterator(root_)) out.push_back(e.path().filename());
    std::ranges::sort(out);
    return out;
  }
  fs::path root_;
};

// The inner folder wants the very name its parent holds: Photos/Photos/a.jpg ends as Photos/a.jpg,
// with the outcome's name and address unchanged.
TEST_F(LiftFolder, TheLoneFolderTakesTheReceivedFoldersPlace) {
  write("Photos/Photos/a.jpg");
  const ExtractionOutcome lifted = lift_if_same_name(received("Photos"));
  EXPECT_EQ(lifted.folder_name, "Photos");
  EXPECT_EQ(lifted.folder_uri, uri(root_ / "Photos"));
  EXPECT_EQ(lifted.archive_name, "archive.zip");
  EXPECT_EQ(lifted.summary, "3 items");
  EXPECT_TRUE(fs::exists(root_ / "Photos/a.jpg"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Photos"})) << "no private folder is left";
}

TEST_F(LiftFolder, ATakenNameGetsTheNextNumber) {
  write("archive/Photos/a.jpg");
  write("Photos/old.jpg");
  write("Photos (2)/old.jpg");
  // "Photos" and "Photos (2)" are taken, so the lift ends at 3.
  const ExtractionOutcome lifted = lift_lone_subfolder(received("archive"));
  EXPECT_EQ(lifted.folder_name, "Photos (3)");
  EXPECT_TRUE(fs::exists(root_ / "Photos (3)/a.jpg"));
  EXPECT_FALSE(fs::exists(root_ / "archive"));
  EXPECT_TRUE(fs::exists(root_ / "Photos/old.jpg"));

  write("again/Photos/b.jpg");
  // With "Photos", "Photos (2)" and the "Photos (3)" made by the first lift, this takes every name
  // up to 100.
  for (int n = 4; n <= 100; ++n) write(std::format("Photos ({})/old.jpg", n));
  const ExtractionOutcome full = received("again");
  EXPECT_EQ(lift_lone_subfolder(full), full) << "every name taken: left as it was";
  EXPECT_TRUE(fs::exists(root_ / "again/Photos/b.jpg"));
  for (const auto& name : names()) EXPECT_FALSE(name.starts_with(".tidewell-extract-")) << name;
}

TEST_F(LiftFolder, AFolderMadeJustBeforeTheMoveIsNotReplaced) {
  write("archive/Photos/a.jpg");
  // The folder does not exist yet, so a look at the disk before the rename finds the name free; it
  // appears only inside the rename call.
  g_racing_folder = root_ / "Photos";
  const ExtractionOutcome lifted = lift_lone_subfolder(received("archive"));
  ASSERT_TRUE(g_racing_folder.empty()) << "the lift never tried the name";
  EXPECT_EQ(lifted.folder_name, "Photos (2)");
  EXPECT_TRUE(fs::exists(root_ / "Photos (2)/a.jpg"));
  // A plain rename may silently replace an empty folder, which is why the racing folder is an
  // empty one. Had it been replaced, a.jpg would be in it.
  EXPECT_TRUE(fs::is_empty(root_ / "Photos")) << "the other program's folder is kept as it was";
}

TEST_F(LiftFolder, OnlyOneShownValidFolderIsLifted) {
  write("file/only.txt");
  write("hidden/.git/config");
  // A single E9 byte followed by the slash is not valid UTF-8, so this folder has a name that
  // cannot be shown as text.
  write(std::string("bad/caf") + '\xe9' + "/x");
  write("two/a/x");
  write("two/b/x");
  fs::create_directories(root_ / "empty");
  write("kept/inner/x");
  // In order: a lone entry that is a file, a folder with a dot name, an invalid name, two folders,
  // and nothing at all. Each outcome must come back equal to the one passed in.
  for (const char* name : {"file", "hidden", "bad", "two", "empty"}) {
    const ExtractionOutcome as_is = received(name);
    EXPECT_EQ(lift_lone_subfolder(as_is), as_is) << name;
  }
  ExtractionOutcome forbidden = received("kept");
  // kept/inner would otherwise qualify for a lift, so the flag alone makes the difference here.
  forbidden.keep_as_is = true;
  EXPECT_EQ(lift_lone_subfolder(forbidden), forbidden);
  EXPECT_EQ(lift_if_same_name(received("kept")), received("kept")) << "inner is not named kept";
  EXPECT_TRUE(fs::exists(root_ / "kept/inner/x"));
}

}  // namespace
}  // namespace tw
